// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ChangeThrottle.h"

namespace stayvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds window{1};

} // namespace

ChangeThrottle::ChangeThrottle(std::function<void()> action, int runsPerSecond, QObject* parent)
    : QObject(parent), m_action(std::move(action)), m_runsPerSecond(runsPerSecond)
{
    m_delayedRun.setSingleShot(true);
    connect(&m_delayedRun, &QTimer::timeout, this, &ChangeThrottle::run);
}

void ChangeThrottle::request()
{
    if (m_delayedRun.isActive())
        return;
    const Clock::time_point now = Clock::now();
    while (!m_runs.empty() && now - m_runs.front() >= window)
        m_runs.pop_front();
    if (int(m_runs.size()) < m_runsPerSecond) {
        run();
        return;
    }
    m_delayedRun.start(std::chrono::ceil<std::chrono::milliseconds>(m_runs.front() + window - now));
}

void ChangeThrottle::cancel()
{
    m_delayedRun.stop();
}

void ChangeThrottle::run()
{
    m_runs.push_back(Clock::now());
    if (int(m_runs.size()) > m_runsPerSecond)
        m_runs.pop_front();
    m_action();
}

} // namespace stayvane
