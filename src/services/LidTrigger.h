// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/KeepAwakeTrigger.h"

namespace stayvane {

class LidMonitor;

// Automatic mode: holds while the lid is closed. While enabled the lid switch is held, so
// that closing the lid reaches the program instead of suspending the machine. Every lid
// value the monitor publishes is passed on, also one that repeats the last.
class LidTrigger : public KeepAwakeTrigger
{
    Q_OBJECT
public:
    explicit LidTrigger(LidMonitor& monitor, QObject* parent = nullptr);

    void setEnabled(bool on) override;
    bool isEnabled() const override { return m_enabled; }
    bool isHolding() const override;
    QString holdingLabel() const override;
    QString changeLogLine(bool starting) const override;
    // Opening the lid ends automatic mode's keep-awake, also one the user started.
    bool endEndsKeepAwake() const override { return true; }

private:
    LidMonitor& m_monitor;
    bool m_enabled = false;
};

} // namespace stayvane
