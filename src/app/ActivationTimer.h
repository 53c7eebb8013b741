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
// Any duration is kept, also ones longer than a single QTimer can wait.
class ActivationTimer : public ObservableObject
{
    Q_OBJECT
public:
    explicit ActivationTimer(std::function<void()> onExpired, QObject* parent = nullptr);

    void start(std::chrono::seconds duration);
    void cancel();
    bool isRunning() const { return m_timer.isActive(); }
    // Whole seconds left, rounded up; nothing while no timer runs.
    std::optional<std::chrono::seconds> remaining() const;

private:
    void armUntilDeadline();

    std::function<void()> m_onExpired;
    QTimer m_timer;
    QDeadlineTimer m_deadline;
};

} // namespace stayvane
