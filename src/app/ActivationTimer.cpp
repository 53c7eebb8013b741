// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ActivationTimer.h"

namespace stayvane {

ActivationTimer::ActivationTimer(std::function<void()> onExpired, QObject* parent)
    : ObservableObject(parent), m_onExpired(std::move(onExpired))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        Q_EMIT willChange();
        m_onExpired();
    });
}

void ActivationTimer::start(std::chrono::seconds duration)
{
    Q_EMIT willChange();
    m_deadline = QDeadlineTimer(duration);
    m_timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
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
