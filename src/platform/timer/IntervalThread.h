// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace stayvane {

// Runs a function every interval on a thread of its own that sleeps in the kernel between
// ticks (a timerfd), so periodic work costs the rest of the process no wake-up at all.
// The rhythm is fixed at creation: ticks fall at whole intervals after it, whatever else
// runs. The thread blocks every signal; destruction stops it and waits for a running tick.
class IntervalThread
{
public:
    IntervalThread(std::chrono::milliseconds interval, std::function<void()> tick);
    ~IntervalThread();
    IntervalThread(const IntervalThread&) = delete;
    IntervalThread& operator=(const IntervalThread&) = delete;

    std::chrono::milliseconds interval() const { return m_interval; }
    // Until the next tick; zero when the thread could not be started.
    std::chrono::milliseconds remaining() const;
    bool isRunning() const { return m_thread.joinable(); }
    // One extra tick on the thread, at once; the rhythm stays as it was.
    void tickNow();

private:
    void run();

    const std::chrono::milliseconds m_interval;
    const std::function<void()> m_tick;
    int m_timerFd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace stayvane
