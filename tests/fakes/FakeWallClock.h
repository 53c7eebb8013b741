// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/timer/WallClock.h"

#include <optional>

namespace stayvane::test {

// A wall clock the test moves by hand: advanceTo() goes off once the alarm time is reached,
// jumpTo() like a clock set or a resume, whatever the alarm.
class FakeWallClock : public WallClock
{
public:
    QDateTime current = QDateTime::currentDateTime();
    std::optional<QDateTime> alarmAt;
    int alarmsSet = 0;

    QDateTime now() const override { return current; }
    void setAlarm(const QDateTime& at) override
    {
        alarmAt = at;
        ++alarmsSet;
    }
    void cancelAlarm() override { alarmAt.reset(); }

    void advanceTo(const QDateTime& time)
    {
        current = time;
        if (alarmAt && *alarmAt <= time) {
            alarmAt.reset();
            Q_EMIT alarm();
        }
    }
    void jumpTo(const QDateTime& time)
    {
        current = time;
        if (alarmAt) {
            alarmAt.reset();
            Q_EMIT alarm();
        }
    }
};

} // namespace stayvane::test
