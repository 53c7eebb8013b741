// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ActivationTimer.h"

#include <algorithm>
#include <limits>

namespace stayvane {

namespace {

// QTimer takes at most INT_MAX milliseconds (24.8 days); longer waits are made of parts.
constexpr std::chrono::milliseconds longestPart{std::numeric_limits<int>::max()};
// Beyond this the deadline's nanosecond clock would overflow; nobody waits that long.
constexpr std::chrono::seconds longestDuration = std::chrono::hours(24 * 365 * 100);

} // namespace

ActivationTimer::ActivationTimer(std::function<void()> onExpired, QObject* parent)
    : ObservableObject(parent), m_onExpired(std::move(onExpired))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_deadline.hasExpired()) {
            armUntilDeadline();
            return;
        }
        Q_EMIT willChange();
        m_onExpired();
    });
}

void ActivationTimer::start(std::chrono::seconds duration)
{
    Q_EMIT willChange();
    m_deadline =
        QDeadlineTimer(std::clamp(duration, std::chrono::seconds::zero(), longestDuration), Qt::PreciseTimer);
    armUntilDeadline();
}

void ActivationTimer::armUntilDeadline()
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline.remainingTimeAsDuration());
    m_timer.start(std::min(left, longestPart));
}

void ActivationTimer::cancel()
{
    if (!m_timer.isActive())
        return;
    Q_EMIT willChange();
    m_timer.stop();
}

std::optional<std::chrono::seconds> ActivationTimer::remaining() const
{
    if (!m_timer.isActive())
        return std::nullopt;
    const qint64 ms = m_deadline.remainingTime();
    // Rounds up: 1 ms gives 1 second, 1001 ms give 2, and 0 stays 0.
    return std::chrono::seconds((qMax<qint64>(ms, 0) + 999) / 1000);
}

} // namespace stayvane
