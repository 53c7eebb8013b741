// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/LidTrigger.h"

#include "services/LidMonitor.h"

namespace stayvane {

LidTrigger::LidTrigger(LidMonitor& monitor, QObject* parent) : KeepAwakeTrigger(parent), m_monitor(monitor)
{
    connect(&m_monitor, &LidMonitor::lidStatePublished, this, [this] {
        if (m_enabled)
            Q_EMIT holdingChanged();
    });
}

void LidTrigger::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    const bool held = isHolding();
    publish(m_enabled, on);
    m_monitor.setHandlesLidSwitch(on);
    if (isHolding() != held)
        Q_EMIT holdingChanged();
}

bool LidTrigger::isHolding() const
{
    return m_enabled && m_monitor.isLidClosed();
}

QString LidTrigger::holdingLabel() const
{
    return isHolding() ? QStringLiteral("The lid is closed") : QString();
}

QString LidTrigger::changeLogLine(bool starting) const
{
    return starting ? QStringLiteral("Auto mode: lid closed, activating...")
                    : QStringLiteral("Auto mode: lid opened, deactivating...");
}

} // namespace stayvane
