// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/ObservableObject.h"

#include <QString>

namespace stayvane {

// Something the user does that keeps the machine awake while its automatic row is on: the
// lid closed, media playing, a listed program running, a fullscreen window focused. Each is
// one class; the application keeps them in one list and turns what they hold into reasons.
class KeepAwakeTrigger : public ObservableObject
{
    Q_OBJECT
public:
    using ObservableObject::ObservableObject;

    // Watches only while enabled; off, it does not hold.
    virtual void setEnabled(bool on) = 0;
    virtual bool isEnabled() const = 0;
    virtual bool isHolding() const = 0;
    // What it holds for, as a sentence ("Firefox is playing"); empty while it does not hold.
    virtual QString holdingLabel() const = 0;
    // The log line for the row starting from idle (starting) or ending what was active;
    // empty for a row that has none.
    virtual QString changeLogLine(bool /*starting*/) const { return {}; }
    // Whether the row's end, while it is on, ends keep-awake altogether (the user's own
    // activation too) and not only its own reason.
    virtual bool endEndsKeepAwake() const { return false; }

Q_SIGNALS:
    // After isHolding() or holdingLabel() changed, once the new values are stored.
    void holdingChanged();
};

} // namespace stayvane
