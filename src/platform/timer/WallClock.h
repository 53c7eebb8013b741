// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>

namespace stayvane {

// The time on the wall and one alarm set by it. Unlike a Qt timer (which counts monotonic
// time and so stops across a suspend) the alarm goes off when the wall clock reaches it, and
// also at once whenever the clock is set or the machine resumes: the owner then asks now()
// again and sets its next alarm.
class WallClock : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QDateTime now() const = 0;
    // Replaces any alarm set before; one in the past goes off at once.
    virtual void setAlarm(const QDateTime& at) = 0;
    virtual void cancelAlarm() = 0;

Q_SIGNALS:
    // The alarm time was reached, or the clock jumped while an alarm was set.
    void alarm();
};

} // namespace stayvane
