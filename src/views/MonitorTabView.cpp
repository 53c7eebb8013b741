// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/MonitorTabView.h"

#include "core/AppState.h"
#include "core/SleepCheck.h"
#include "platform/text/ByteRate.h"
#include "services/AudioService.h"
#include "services/InhibitorsService.h"
#include "services/SleepService.h"
#include "services/SystemMonitorService.h"
#include "services/VirtualDisplayService.h"
#include "services/WorkspaceService.h"
#include "views/Card.h"
#include "views/Divider.h"
#include "views/InhibitorsCard.h"
#include "views/QuickActionButton.h"
#include "views/ResourceBar.h"
#include "views/SectionCaption.h"
#include "views/StatusRow.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace stayvane {
namespace {

constexpr int monitorDividerInset = 42;

// One "R:" or "W:" figure of the throughput row.
QHBoxLayout* throughputFigure(QWidget* parent, const QString& icon, NamedColor iconColor,
                              const QString& caption, TextLabel*& value)
{
    // The layout has no parent yet; the caller hands it over with addLayout(), while the widgets
    // belong to the given parent from the start.
    auto* layout = new QHBoxLayout;
    layout->setSpacing(4);
    layout->addWidget(new SymbolView(icon, 11, iconColor, 0, parent));
    layout->addWidget(new TextLabel(caption, 12, QFont::Normal, NamedColor::secondaryLabel, parent));
    // Starts empty and is returned through the reference, so that refresh() can fill in the rate
    // later.
    value = new TextLabel(QString(), 12, QFont::Normal, NamedColor::primaryLabel, parent);
    layout->addWidget(value);
    return layout;
}

QString activeText(bool isActive, const QString& otherwise)
{
    // The inactive wording is the caller's, since a missing display reads "None" where the other
    // rows read "Inactive".
    return isActive ? QStringLiteral("Active") : otherwise;
}

NamedColor activeColor(bool isActive)
{
    return isActive ? NamedColor::green : NamedColor::secondaryLabel;
}

} // namespace

MonitorTabView::MonitorTabView(AppState& appState, QWidget* parent) : AppStateView(appState, parent)
{
    setObjectName(QStringLiteral("monitorTabView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(appStatusSection());
    layout->addWidget(inhibitorsSection());
    layout->addWidget(systemInfoSection());
    layout->addWidget(resourceUsageSection());
    layout->addWidget(quickActionsSection());
    layout->addWidget(sleepCheckSection());
    refresh();
}

MonitorTabView::~MonitorTabView()
{
    // The base destructors can no longer reach this class's hideEvent(), so a view destroyed while
    // visible has to give up its registrations here.
    stopWatching();
}

// The figures are brought up to date before the view first reads them.
void MonitorTabView::showEvent(QShowEvent* event)
{
    // A null pointer means not registered. A repeated show event therefore adds no second watcher,
    // which a single removal would leave behind.
    if (!m_watchedMonitor) {
        m_watchedMonitor = &appState().systemMonitorService();
        m_watchedMonitor->addWatcher();
    }
    if (!m_watchedInhibitors) {
        m_watchedInhibitors = &appState().inhibitorsService();
        m_watchedInhibitors->addWatcher();
    }
    AppStateView::showEvent(event);
}

void MonitorTabView::hideEvent(QHideEvent* event)
{
    // The base class handles the event first, then the registrations are dropped.
    AppStateView::hideEvent(event);
    stopWatching();
}

void MonitorTabView::stopWatching()
{
    // The QPointer turns null by itself if the service has been destroyed, so no call is made on a
    // dead object.
    if (m_watchedMonitor)
        m_watchedMonitor->removeWatcher();
    // Clearing the pointer makes a second call do nothing, as when the view is hidden and then
    // destroyed, and lets the next show event register again.
    m_watchedMonitor = nullptr;
    if (m_watchedInhibitors)
        m_watchedInhibitors->removeWatcher();
    m_watchedInhibitors = nullptr;
}

QWidget* MonitorTabView::appStatusSection()
{
    auto* card = new Card(10);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_awakeProtectionRow = new StatusRow(QStringLiteral("bolt.fill"), NamedColor::blue,
                                         QStringLiteral("Awake Protection"), card);
    m_awakeProtectionRow->setObjectName(QStringLiteral("awakeProtectionRow"));
    m_virtualDisplayRow = new StatusRow(QStringLiteral("display.2"), NamedColor::purple,
                                        QStringLiteral("Virtual Display"), card);
    m_virtualDisplayRow->setObjectName(QStringLiteral("virtualDisplayRow"));
    m_audioRoutingRow = new StatusRow(QStringLiteral("speaker.wave.2"), NamedColor::orange,
                                      QStringLiteral("Audio Routing"), card);
    m_audioRoutingRow->setObjectName(QStringLiteral("audioRoutingRow"));
    rows->addWidget(m_awakeProtectionRow);
    rows->addWidget(new Divider(monitorDividerInset, card));
    rows->addWidget(m_virtualDisplayRow);
    rows->addWidget(new Divider(monitorDividerInset, card));
    rows->addWidget(m_audioRoutingRow);
    return captionedSection(QStringLiteral("Stayvane Status"), card, this);
}

QWidget* MonitorTabView::inhibitorsSection()
{
    m_inhibitorsCard = new InhibitorsCard;
    m_inhibitorsCard->setObjectName(QStringLiteral("inhibitorsCard"));
    return captionedSection(QStringLiteral("Sleep Inhibitors"), m_inhibitorsCard, this);
}

QWidget* MonitorTabView::systemInfoSection()
{
    auto* card = new Card(10);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_uptimeRow =
        new StatusRow(QStringLiteral("clock"), NamedColor::blue, QStringLiteral("System Uptime"), card);
    m_uptimeRow->setObjectName(QStringLiteral("uptimeRow"));
    m_displaysRow = new StatusRow(QStringLiteral("display"), NamedColor::cyan,
                                  QStringLiteral("Connected Displays"), card);
    m_displaysRow->setObjectName(QStringLiteral("displaysRow"));
    m_thermalRow = new StatusRow(QStringLiteral("thermometer.medium"), NamedColor::green,
                                 QStringLiteral("Thermal State"), card);
    m_thermalRow->setObjectName(QStringLiteral("thermalRow"));
    m_batteryRow =
        new StatusRow(QStringLiteral("battery.100"), NamedColor::green, QStringLiteral("Battery"), card);
    m_batteryRow->setObjectName(QStringLiteral("batteryRow"));
    rows->addWidget(m_uptimeRow);
    rows->addWidget(new Divider(monitorDividerInset, card));
    rows->addWidget(m_displaysRow);
    rows->addWidget(new Divider(monitorDividerInset, card));
    rows->addWidget(m_thermalRow);
    rows->addWidget(new Divider(monitorDividerInset, card));
    rows->addWidget(m_batteryRow);
    return captionedSection(QStringLiteral("System Info"), card, this);
}

QWidget* MonitorTabView::resourceUsageSection()
{
    auto* card = new Card(10);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    m_cpuBar = new ResourceBar(QStringLiteral("cpu"), QStringLiteral("CPU"), card);
    m_cpuBar->setObjectName(QStringLiteral("cpuBar"));
    m_memoryBar = new ResourceBar(QStringLiteral("memorychip"), QStringLiteral("Memory"), card);
    m_memoryBar->setObjectName(QStringLiteral("memoryBar"));
    m_memoryBar->setBarColor(NamedColor::orange);
    m_diskBar = new ResourceBar(QStringLiteral("internaldrive"), QStringLiteral("Disk"), card);
    m_diskBar->setObjectName(QStringLiteral("diskBar"));
    layout->addWidget(m_cpuBar);
    layout->addWidget(m_memoryBar);
    layout->addWidget(m_diskBar);

    auto* throughput = new QHBoxLayout;
    throughput->setContentsMargins(4, 0, 0, 0);
    throughput->setSpacing(16);
    throughput->addLayout(throughputFigure(card, QStringLiteral("arrow.down.circle"), NamedColor::green,
                                           QStringLiteral("R:"), m_readRate));
    throughput->addLayout(throughputFigure(card, QStringLiteral("arrow.up.circle"), NamedColor::orange,
                                           QStringLiteral("W:"), m_writeRate));
    m_readRate->setObjectName(QStringLiteral("readRate"));
    m_writeRate->setObjectName(QStringLiteral("writeRate"));
    throughput->addStretch();
    layout->addLayout(throughput);
    return captionedSection(QStringLiteral("Resource Usage"), card, this);
}

QWidget* MonitorTabView::quickActionsSection()
{
    auto* card = new Card(10);
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_refreshButton =
        new QuickActionButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), card);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_activityButton = new QuickActionButton(QStringLiteral("chart.bar"), QStringLiteral("Activity"), card);
    m_activityButton->setObjectName(QStringLiteral("activityButton"));
    m_systemInfoButton =
        new QuickActionButton(QStringLiteral("info.circle"), QStringLiteral("System Info"), card);
    m_systemInfoButton->setObjectName(QStringLiteral("systemInfoButton"));
    m_checkButton =
        new QuickActionButton(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Check"), card);
    m_checkButton->setObjectName(QStringLiteral("checkButton"));
    m_checkButton->setToolTip(QStringLiteral("Why this computer might still sleep or lock"));
    for (QuickActionButton* button : {m_refreshButton, m_activityButton, m_systemInfoButton, m_checkButton})
        layout->addWidget(button, 1);

    AppState& state = appState();
    connect(m_refreshButton, &QAbstractButton::clicked, this,
            [&state] { state.systemMonitorService().refresh(); });
    connect(m_activityButton, &QAbstractButton::clicked, this,
            [&state] { state.workspaceService().openSystemMonitor(); });
    connect(m_systemInfoButton, &QAbstractButton::clicked, this,
            [&state] { state.workspaceService().openSystemInformation(); });
    connect(m_checkButton, &QAbstractButton::clicked, this, &MonitorTabView::startSleepCheck);
    return captionedSection(QStringLiteral("Quick Actions"), card, this);
}

// Hidden until the first check.
QWidget* MonitorTabView::sleepCheckSection()
{
    auto* card = new Card(10);
    auto* layout = new QVBoxLayout(card);
    m_sleepCheckReport = new TextLabel(QString(), 12, QFont::Normal, NamedColor::primaryLabel, card);
    m_sleepCheckReport->setObjectName(QStringLiteral("sleepCheckReport"));
    m_sleepCheckReport->setTextFormat(Qt::PlainText);
    m_sleepCheckReport->setWordWrap(true);
    layout->addWidget(m_sleepCheckReport);
    m_sleepCheckSection = captionedSection(QStringLiteral("Sleep Check"), card, this);
    m_sleepCheckSection->hide();
    return m_sleepCheckSection;
}

void MonitorTabView::startSleepCheck()
{
    if (m_sleepCheck)
        return;
    m_sleepCheckReport->setText(QStringLiteral("Checking…"));
    m_sleepCheckSection->show();
    m_sleepCheck = new SleepCheck(
        appState(),
        [this](const SleepCheckReport& report) {
            m_sleepCheckReport->setText(report.lines.join(QLatin1Char('\n')));
            m_sleepCheck->deleteLater();
        },
        this);
}

void MonitorTabView::refresh()
{
    const bool isActive = appState().reasons().isActive();
    const bool isDisplayCreated = appState().virtualDisplayService().isDisplayCreated();
    const bool isRouting = appState().audioService().isRouting();
    m_awakeProtectionRow->setValue(activeText(isActive, QStringLiteral("Inactive")), activeColor(isActive));
    m_virtualDisplayRow->setValue(activeText(isDisplayCreated, QStringLiteral("None")),
                                  activeColor(isDisplayCreated));
    m_audioRoutingRow->setValue(activeText(isRouting, QStringLiteral("Inactive")), activeColor(isRouting));

    // Another program's lock is news only while this one keeps nothing awake.
    const InhibitorsService& inhibitors = appState().inhibitorsService();
    m_inhibitorsCard->setContent(
        {inhibitors.inhibitors(), isActive ? std::nullopt : inhibitors.otherSleepBlocker(),
         inhibitors.isPending(), inhibitors.pendingSources(), inhibitors.failures()});

    const SystemMonitorService& monitor = appState().systemMonitorService();
    m_uptimeRow->setValue(formatUptime(monitor.systemUptime()), NamedColor::primaryLabel);
    m_displaysRow->setValue(QString::number(monitor.connectedDisplays()), NamedColor::primaryLabel);
    const int thermal = static_cast<int>(monitor.thermalState());
    m_thermalRow->setIconColor(thermalColor(thermal));
    m_thermalRow->setValue(thermalLabel(thermal), thermalColor(thermal));
    m_batteryRow->setIconColor(batteryColor(monitor.batteryLevel()));
    m_batteryRow->setValue(batteryLabel(monitor.batteryLevel(), monitor.isCharging()),
                           batteryColor(monitor.batteryLevel()));

    m_cpuBar->setValue(QString::asprintf("%.1f%%", monitor.cpuUsage()));
    m_cpuBar->setRatio(monitor.cpuUsage() / 100.0);
    m_cpuBar->setBarColor(cpuBarColor(monitor.cpuUsage()));
    m_memoryBar->setValue(formatBytes(monitor.memoryUsed()) + QStringLiteral(" / ") +
                          formatBytes(monitor.memoryTotal()));
    m_memoryBar->setRatio(
        monitor.memoryTotal() == 0 ? 0.0 : double(monitor.memoryUsed()) / double(monitor.memoryTotal()));
    m_diskBar->setValue(formatBytes(monitor.diskUsed()) + QStringLiteral(" / ") +
                        formatBytes(monitor.diskTotal()));
    m_diskBar->setRatio(monitor.diskTotal() == 0 ? 0.0
                                                 : double(monitor.diskUsed()) / double(monitor.diskTotal()));
    m_diskBar->setBarColor(diskBarColor(monitor.diskUsed(), monitor.diskTotal()));
    m_readRate->setText(formatBytesPerSec(monitor.diskReadRate()));
    m_writeRate->setText(formatBytesPerSec(monitor.diskWriteRate()));
}

// Splits the seconds by remainders. 93784 gives 1 day; 7384 seconds are left over, which is 2
// hours; and 93784 % 3600 = 184 gives 3 minutes, so the result is "1d 2h 3m". The negated
// comparison also catches NaN, and the upper limit lies just under the largest int64_t because
// converting a larger double would be undefined.
QString MonitorTabView::formatUptime(double seconds)
{
    // Whole seconds, truncated toward zero; nonsense input reads as no time at all.
    const int64_t s = !(seconds > 0) ? 0 : seconds >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(seconds);
    const int64_t days = s / 86400;
    const int64_t hours = (s % 86400) / 3600;
    const int64_t minutes = (s % 3600) / 60;
    // Exactly 86400 already reads "1d 0h 0m", while 86399 reads "23h 59m".
    if (s >= 86400)
        return QStringLiteral("%1d %2h %3m").arg(days).arg(hours).arg(minutes);
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
}

QString MonitorTabView::formatBytes(uint64_t bytes)
{
    // Divides by 1024 three times over: 1610612736 bytes give "1.50 GB" and 128849018880 give "120
    // GB".
    const double gigabytes = double(bytes) / 1073741824.0;
    return gigabytes < 100 ? QString::asprintf("%.2f GB", gigabytes)
                           : QString::asprintf("%.0f GB", gigabytes);
}

NamedColor MonitorTabView::cpuBarColor(double cpuUsage)
{
    // Limits belong to the higher band: 49.9 is green, 50 is orange and 80 is red.
    if (cpuUsage < 50)
        return NamedColor::green;
    if (cpuUsage < 80)
        return NamedColor::orange;
    return NamedColor::red;
}

NamedColor MonitorTabView::diskBarColor(uint64_t used, uint64_t total)
{
    // With no known size there is nothing to warn about, and refresh() shows an empty bar in this
    // case.
    if (total == 0)
        return NamedColor::green;
    // 650 of 1000 gives 0.65 and green, 800 gives 0.8 and orange, 950 gives 0.95 and red.
    const double ratio = double(used) / double(total);
    if (ratio < 0.7)
        return NamedColor::green;
    if (ratio < 0.9)
        return NamedColor::orange;
    return NamedColor::red;
}

QString MonitorTabView::thermalLabel(int thermalState)
{
    // The numbering is shared with thermalColor(); a new state needs a case in both or it reads
    // "Unknown" in grey.
    switch (thermalState) {
    case 0:
        return QStringLiteral("Normal");
    case 1:
        return QStringLiteral("Fair");
    case 2:
        return QStringLiteral("Serious");
    case 3:
        return QStringLiteral("Critical");
    default:
        return QStringLiteral("Unknown");
    }
}

NamedColor MonitorTabView::thermalColor(int thermalState)
{
    switch (thermalState) {
    case 0:
        return NamedColor::green;
    case 1:
        return NamedColor::orange;
    // Serious and critical share red, so only the label tells them apart.
    case 2:
    case 3:
        return NamedColor::red;
    default:
        return NamedColor::secondaryLabel;
    }
}

QString MonitorTabView::batteryLabel(int batteryLevel, bool isCharging)
{
    // Checked before charging, so an unknown level never carries the charging suffix: -1 gives
    // "N/A", while 80 on charge gives "80% (Charging)".
    if (batteryLevel < 0)
        return QStringLiteral("N/A");
    QString label = QString::number(batteryLevel) + QLatin1Char('%');
    if (isCharging)
        label += QStringLiteral(" (Charging)");
    return label;
}

NamedColor MonitorTabView::batteryColor(int batteryLevel)
{
    // Has to come before the low-level test, which would otherwise color a missing level red.
    if (batteryLevel < 0)
        return NamedColor::secondaryLabel;
    // Here the limits belong to the lower band: 20 is red, 21 and 50 are orange, 51 is green.
    if (batteryLevel <= 20)
        return NamedColor::red;
    if (batteryLevel <= 50)
        return NamedColor::orange;
    return NamedColor::green;
}

} // namespace stayvane
