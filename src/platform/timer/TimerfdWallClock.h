// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/timer/WallClock.h"

#include <memory>

class QSocketNotifier;

namespace stayvane {

// The alarm is a timerfd on CLOCK_REALTIME set to an absolute time with TFD_TIMER_CANCEL_ON_SET:
// the kernel wakes us at the wall-clock time, and cancels the timer (read gives ECANCELED)
// when the clock is set or the machine resumes from a suspend. Nothing runs between alarms;
// the file descriptor exists only while an alarm is set.
class TimerfdWallClock : public WallClock
{
    Q_OBJECT
public:
    explicit TimerfdWallClock(QObject* parent = nullptr);
    ~TimerfdWallClock() override;

    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void setAlarm(const QDateTime& at) override;
    void cancelAlarm() override;

private:
    void readExpiry();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace stayvane
