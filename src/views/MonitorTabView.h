// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/inhibitors/InhibitorsPlatform.h"
#include "views/AppStateView.h"
#include "views/Theme.h"

#include <QPointer>
#include <cstdint>

class QVBoxLayout;

namespace stayvane {

class InhibitorsCard;
class InhibitorsService;
class SleepCheck;
class QuickActionButton;
class SystemMonitorService;
class ResourceBar;
class StatusRow;
class TextLabel;

// The Monitor tab: what the application is doing, facts about the machine, live resource
// usage from the system monitor, and quick actions (sample now, open the desktop's
// system monitor or system information tool), and who holds inhibitor locks. While it is
// visible it watches the system monitor, which then publishes every sample, and the
// inhibitor lists, which are then asked for every few seconds.
class MonitorTabView : public AppStateView
{
    Q_OBJECT
public:
    explicit MonitorTabView(AppState& appState, QWidget* parent = nullptr);
    ~MonitorTabView() override;

    // "1d 2h 3m", or "2h 3m" under a day; seconds are never shown.
    static QString formatUptime(double seconds);
    // Gibibytes, labelled "GB": two decimals below 100, none from there on.
    static QString formatBytes(uint64_t bytes);
    static NamedColor cpuBarColor(double cpuUsage);
    static NamedColor diskBarColor(uint64_t used, uint64_t total);
    static QString thermalLabel(int thermalState);
    static NamedColor thermalColor(int thermalState);
    static QString batteryLabel(int batteryLevel, bool isCharging);
    static NamedColor batteryColor(int batteryLevel);

protected:
    void refresh() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void stopWatching();
    QWidget* appStatusSection();
    QWidget* inhibitorsSection();
    QWidget* systemInfoSection();
    QWidget* resourceUsageSection();
    QWidget* quickActionsSection();
    QWidget* sleepCheckSection();
    void startSleepCheck();

    StatusRow* m_awakeProtectionRow = nullptr;
    StatusRow* m_virtualDisplayRow = nullptr;
    StatusRow* m_audioRoutingRow = nullptr;
    StatusRow* m_uptimeRow = nullptr;
    StatusRow* m_displaysRow = nullptr;
    StatusRow* m_thermalRow = nullptr;
    StatusRow* m_batteryRow = nullptr;
    ResourceBar* m_cpuBar = nullptr;
    ResourceBar* m_memoryBar = nullptr;
    ResourceBar* m_diskBar = nullptr;
    TextLabel* m_readRate = nullptr;
    TextLabel* m_writeRate = nullptr;
    QuickActionButton* m_refreshButton = nullptr;
    QuickActionButton* m_activityButton = nullptr;
    QuickActionButton* m_systemInfoButton = nullptr;
    QuickActionButton* m_checkButton = nullptr;
    QWidget* m_sleepCheckSection = nullptr;
    TextLabel* m_sleepCheckReport = nullptr;
    // While a check runs; its answer replaces the report.
    QPointer<SleepCheck> m_sleepCheck;
    InhibitorsCard* m_inhibitorsCard = nullptr;
    // Set while this view is one of the monitor's and the inhibitor lists' watchers.
    QPointer<SystemMonitorService> m_watchedMonitor;
    QPointer<InhibitorsService> m_watchedInhibitors;
};

} // namespace stayvane
