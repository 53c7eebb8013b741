// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/KeepAwakeTrigger.h"

#include <QTimer>
#include <chrono>
#include <cstdint>

namespace stayvane {

class SystemMonitorService;

// When the machine counts as busy: a figure above its level; a level of 0 leaves its figure
// out.
struct BusyThresholds
{
    // Bytes per second in either direction, the loopback left out.
    uint64_t networkRate = 100 * 1024;
    // Bytes per second read or written.
    uint64_t diskRate = 1024 * 1024;
    // Percent of all processors' time.
    int processorPercent = 50;
    // How long the machine is quiet before the watcher lets go.
    std::chrono::milliseconds quietTime = std::chrono::minutes(5);

    bool operator==(const BusyThresholds&) const = default;
};

// Holds while the machine is busy with a job of its own (a download, a copy, a build), and
// for the quiet time after, from the figures the system monitor samples. It watches the
// monitor only while enabled, so that off it costs no sample at all. Its label names what
// was busy first and changes only when that stopped and something else is busy: the
// figures change at every sample, the name of an inhibitor should not.
class MachineBusyWatcher : public KeepAwakeTrigger
{
    Q_OBJECT
public:
    explicit MachineBusyWatcher(SystemMonitorService& monitor, QObject* parent = nullptr);
    // Stops watching first.
    ~MachineBusyWatcher() override;

    void setThresholds(const BusyThresholds& thresholds);
    const BusyThresholds& thresholds() const { return m_thresholds; }

    void setEnabled(bool on) override;
    bool isEnabled() const override { return m_enabled; }
    bool isHolding() const override { return m_busy != Busy::none; }
    // "Downloading: 2.4 MB/s"; empty while it does not hold.
    QString holdingLabel() const override { return m_label; }
    // Quiet since the last busy sample, letting go when the quiet time is over.
    bool isWaitingForQuiet() const { return m_quietTimer.isActive(); }

private:
    enum class Busy
    {
        none,
        downloading,
        uploading,
        writing,
        reading,
        processor,
    };
    void applySample();
    bool isStillBusy(Busy busy) const;
    QString describe(Busy busy) const;
    void hold(Busy busy);
    void letGo();

    SystemMonitorService& m_monitor;
    BusyThresholds m_thresholds;
    bool m_enabled = false;
    Busy m_busy = Busy::none;
    QString m_label;
    QTimer m_quietTimer;
    QMetaObject::Connection m_sampled;
};

} // namespace stayvane
