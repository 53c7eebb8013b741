// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/MachineBusyWatcher.h"

#include "platform/text/ByteRate.h"
#include "services/SystemMonitorService.h"

#include <cmath>

namespace stayvane {

MachineBusyWatcher::MachineBusyWatcher(SystemMonitorService& monitor, QObject* parent)
    : KeepAwakeTrigger(parent), m_monitor(monitor)
{
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setInterval(m_thresholds.quietTime);
    connect(&m_quietTimer, &QTimer::timeout, this, &MachineBusyWatcher::letGo);
}

MachineBusyWatcher::~MachineBusyWatcher()
{
    if (m_enabled)
        m_monitor.removeWatcher();
}

void MachineBusyWatcher::setThresholds(const BusyThresholds& thresholds)
{
    m_thresholds = thresholds;
    m_quietTimer.setInterval(thresholds.quietTime);
}

void MachineBusyWatcher::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    publish(m_enabled, on);
    if (on) {
        m_sampled =
            connect(&m_monitor, &SystemMonitorService::sampled, this, &MachineBusyWatcher::applySample);
        m_monitor.addWatcher();
        return;
    }
    disconnect(m_sampled);
    m_monitor.removeWatcher();
    m_quietTimer.stop();
    if (isHolding())
        letGo();
}

// What is busy is looked for in a fixed order; the first one names the label.
void MachineBusyWatcher::applySample()
{
    Busy busyNow = Busy::none;
    for (Busy busy : {Busy::downloading, Busy::uploading, Busy::writing, Busy::reading, Busy::processor}) {
        if (isStillBusy(busy)) {
            busyNow = busy;
            break;
        }
    }
    if (busyNow == Busy::none) {
        if (isHolding() && !m_quietTimer.isActive())
            m_quietTimer.start();
        return;
    }
    m_quietTimer.stop();
    if (!isHolding() || !isStillBusy(m_busy))
        hold(busyNow);
}

bool MachineBusyWatcher::isStillBusy(Busy busy) const
{
    const auto above = [](uint64_t value, uint64_t level) { return level > 0 && value > level; };
    switch (busy) {
    case Busy::none:
        return false;
    case Busy::downloading:
        return above(m_monitor.networkReceiveRate(), m_thresholds.networkRate);
    case Busy::uploading:
        return above(m_monitor.networkSendRate(), m_thresholds.networkRate);
    case Busy::writing:
        return above(m_monitor.diskWriteRate(), m_thresholds.diskRate);
    case Busy::reading:
        return above(m_monitor.diskReadRate(), m_thresholds.diskRate);
    case Busy::processor:
        return m_thresholds.processorPercent > 0 && m_monitor.cpuUsage() > m_thresholds.processorPercent;
    }
    return false;
}

QString MachineBusyWatcher::describe(Busy busy) const
{
    switch (busy) {
    case Busy::none:
        return {};
    case Busy::downloading:
        return QStringLiteral("Downloading: ") + formatBytesPerSec(m_monitor.networkReceiveRate());
    case Busy::uploading:
        return QStringLiteral("Uploading: ") + formatBytesPerSec(m_monitor.networkSendRate());
    case Busy::writing:
        return QStringLiteral("Writing to disk: ") + formatBytesPerSec(m_monitor.diskWriteRate());
    case Busy::reading:
        return QStringLiteral("Reading from disk: ") + formatBytesPerSec(m_monitor.diskReadRate());
    case Busy::processor:
        return QStringLiteral("Processor busy: %1 %").arg(std::lround(m_monitor.cpuUsage()));
    }
    return {};
}

void MachineBusyWatcher::hold(Busy busy)
{
    publish(m_busy, busy);
    m_label = describe(busy);
    Q_EMIT holdingChanged();
}

void MachineBusyWatcher::letGo()
{
    publish(m_busy, Busy::none);
    m_label.clear();
    Q_EMIT holdingChanged();
}

} // namespace stayvane
