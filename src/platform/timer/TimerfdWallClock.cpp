// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/timer/TimerfdWallClock.h"

#include "platform/log/Logger.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

namespace stayvane {

TimerfdWallClock::TimerfdWallClock(QObject* parent) : WallClock(parent) {}

TimerfdWallClock::~TimerfdWallClock()
{
    cancelAlarm();
}

void TimerfdWallClock::setAlarm(const QDateTime& at)
{
    if (m_fd < 0) {
        m_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0) {
            Logger::shared().error(QStringLiteral("Wall-clock alarm unavailable (status %1)").arg(-errno));
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &TimerfdWallClock::readExpiry);
    }
    // An alarm at or before the epoch would mean "disarmed": one nanosecond is already past.
    const qint64 msecs = std::max<qint64>(at.toMSecsSinceEpoch(), 0);
    itimerspec expiry{};
    expiry.it_value.tv_sec = msecs / 1000;
    expiry.it_value.tv_nsec = (msecs % 1000) * 1000000 + 1;
    if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry, nullptr) != 0) {
        const int status = -errno;
        // ECANCELED: the clock was set since the last read; the caller looks at the time anew.
        if (status == -ECANCELED) {
            QMetaObject::invokeMethod(this, &WallClock::alarm, Qt::QueuedConnection);
            return;
        }
        Logger::shared().error(QStringLiteral("Wall-clock alarm could not be set (status %1)").arg(status));
    }
}

void TimerfdWallClock::cancelAlarm()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void TimerfdWallClock::readExpiry()
{
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(m_fd, &expirations, sizeof expirations);
    if (got < 0 && errno == EAGAIN)
        return;
    Q_EMIT alarm();
}

} // namespace stayvane
