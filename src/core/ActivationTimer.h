// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/ObservableObject.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace stayvane {

// Ends a timed activation: calls onExpired once the time is up unless cancelled first.
// Any duration is kept, also ones longer than a single QTimer can wait. With a warning
// set, onEndingSoon runs once the warning's lead time before the end, for activations
// that last longer than the lead; extending moves the warning along with the end.
class ActivationTimer : public ObservableObject
{
    Q_OBJECT
public:
    // The longest an activation may be timed for: a week.
    static constexpr std::chrono::seconds longest = std::chrono::hours(24 * 7);

    explicit ActivationTimer(std::function<void()> onExpired, QObject* parent = nullptr);

    void setWarning(std::chrono::seconds lead, std::function<void()> onEndingSoon);

    void start(std::chrono::seconds duration);
    // Adds to the running timer's time left; nothing while no timer runs.
    void extend(std::chrono::seconds duration);
    void cancel();
    bool isRunning() const { return m_timer.isActive(); }
    // Whole seconds left, rounded up; nothing while no timer runs.
    std::optional<std::chrono::seconds> remaining() const;
    // Whether the warning has been given for the current end.
    bool hasWarned() const { return m_hasWarned; }

private:
    void setDeadline(std::chrono::milliseconds fromNow);
    void armForNextEvent();
    void handleTimeout();

    std::function<void()> m_onExpired;
    std::function<void()> m_onEndingSoon;
    std::chrono::seconds m_warningLead{0};
    QTimer m_timer;
    QDeadlineTimer m_deadline;
    QDeadlineTimer m_warningDeadline{QDeadlineTimer::Forever};
    bool m_hasWarned = false;
};

} // namespace stayvane
