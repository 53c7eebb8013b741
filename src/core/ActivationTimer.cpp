// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ActivationTimer.h"

#include <algorithm>
#include <limits>

namespace stayvane {

namespace {

// QTimer takes at most INT_MAX milliseconds (24.8 days); longer waits are made of parts.
constexpr std::chrono::milliseconds longestPart{std::numeric_limits<int>::max()};
// Beyond this the deadline's nanosecond clock would overflow; nobody waits that long.
constexpr std::chrono::seconds longestDuration = std::chrono::hours(24 * 365 * 100);

std::chrono::milliseconds untilDeadline(const QDeadlineTimer& deadline)
{
    return std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
}

} // namespace

ActivationTimer::ActivationTimer(std::function<void()> onExpired, QObject* parent)
    : ObservableObject(parent), m_onExpired(std::move(onExpired))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ActivationTimer::handleTimeout);
}

void ActivationTimer::setWarning(std::chrono::seconds lead, std::function<void()> onEndingSoon)
{
    m_warningLead = lead;
    m_onEndingSoon = std::move(onEndingSoon);
}

void ActivationTimer::start(std::chrono::seconds duration)
{
    Q_EMIT willChange();
    setDeadline(duration);
    armForNextEvent();
}

void ActivationTimer::extend(std::chrono::seconds duration)
{
    if (!isRunning())
        return;
    Q_EMIT willChange();
    setDeadline(untilDeadline(m_deadline) + duration);
    armForNextEvent();
}

// A warning is due only for an end further away than its lead.
void ActivationTimer::setDeadline(std::chrono::milliseconds fromNow)
{
    const auto duration =
        std::clamp(fromNow, std::chrono::milliseconds::zero(), std::chrono::milliseconds(longestDuration));
    m_deadline = QDeadlineTimer(duration, Qt::PreciseTimer);
    m_hasWarned = false;
    m_warningDeadline = m_onEndingSoon && duration > m_warningLead
                            ? QDeadlineTimer(duration - m_warningLead, Qt::PreciseTimer)
                            : QDeadlineTimer(QDeadlineTimer::Forever);
}

void ActivationTimer::armForNextEvent()
{
    auto next = untilDeadline(m_deadline);
    if (!m_hasWarned && !m_warningDeadline.isForever())
        next = std::min(next, untilDeadline(m_warningDeadline));
    m_timer.start(std::min(next, longestPart));
}

void ActivationTimer::handleTimeout()
{
    if (m_deadline.hasExpired()) {
        Q_EMIT willChange();
        m_onExpired();
        return;
    }
    const bool warningDue = !m_hasWarned && !m_warningDeadline.isForever() && m_warningDeadline.hasExpired();
    if (warningDue)
        m_hasWarned = true;
    armForNextEvent();
    if (warningDue)
        m_onEndingSoon();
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
    return std::chrono::seconds((qMax<qint64>(ms, 0) + 999) / 1000);
}

} // namespace stayvane
