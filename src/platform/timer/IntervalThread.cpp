// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/timer/IntervalThread.h"

#include "platform/log/Logger.h"

#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace stayvane {
namespace {

// Runs a callback on its own thread, at a fixed period and on request. The thread sleeps in poll
// on a timerfd for the period and an eventfd for wake-ups; tickNow and the destructor both write
// to the eventfd, and m_stopping tells the two apart. The callback thus runs on that thread, never
// on the caller's, and one run ends before the next begins.
timespec toTimespec(std::chrono::milliseconds duration)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(duration - seconds);
    return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

// Reads a timerfd's expiry count or an eventfd's counter, which also resets it.
void drain(int fd)
{
    uint64_t count = 0;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

void closeIfOpen(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace

IntervalThread::IntervalThread(std::chrono::milliseconds interval, std::function<void()> tick)
    : m_interval(interval), m_tick(std::move(tick))
{
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    // The first value delays the first tick by a full interval, the second repeats it. An interval
    // of 0 disarms the timer, which leaves tickNow as the only source of ticks.
    const itimerspec period{toTimespec(m_interval), toTimespec(m_interval)};
    if (m_timerFd < 0 || m_wakeFd < 0 || ::timerfd_settime(m_timerFd, 0, &period, nullptr) != 0) {
        Logger::shared().error(QStringLiteral("Periodic sampling unavailable: ") +
                               QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Signals stay with the threads that wait for them: the new thread starts with all
    // of them blocked.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    m_thread = std::thread([this] { run(); });
    // Without this the constructing thread would keep all signals blocked.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

IntervalThread::~IntervalThread()
{
    if (m_thread.joinable()) {
        // Set before the wake-up so that the woken thread finds it. The join waits for a running
        // tick and must precede the closing, as run() still polls both descriptors; a tick must
        // therefore not destroy its own object.
        m_stopping = true;
        const uint64_t one = 1;
        while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    closeIfOpen(m_timerFd);
    closeIfOpen(m_wakeFd);
}

std::chrono::milliseconds IntervalThread::remaining() const
{
    itimerspec current{};
    if (m_timerFd < 0 || ::timerfd_gettime(m_timerFd, &current) != 0)
        return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(current.it_value.tv_sec) + std::chrono::nanoseconds(current.it_value.tv_nsec));
}

void IntervalThread::tickNow()
{
    if (!m_thread.joinable())
        return;
    // Requests made before the thread wakes add up in the counter and give one tick. The timer is
    // not rearmed, so the periodic ticks keep their schedule.
    const uint64_t one = 1;
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void IntervalThread::run()
{
    pollfd fds[2] = {{m_timerFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bool due = false;
        for (const pollfd& entry : fds) {
            if (entry.revents & POLLIN) {
                drain(entry.fd);
                due = true;
            }
        }
        // Checked before due, so the wake-up from the destructor causes no last tick.
        if (m_stopping)
            return;
        if (due)
            m_tick();
    }
}

} // namespace stayvane
