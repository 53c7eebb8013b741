// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>

namespace stayvane {

// Applies changes that come from outside at most a few times a second: a request runs the
// action at once unless it has run `runsPerSecond` times within the last second; then one
// run is made once the oldest of those is a second old, whatever number of requests came
// meanwhile. A single change is applied without delay; a player flipping its state or a
// window retitling itself thousands of times a second costs a few runs a second.
class ChangeThrottle : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultRunsPerSecond = 4;

    explicit ChangeThrottle(std::function<void()> action, int runsPerSecond = defaultRunsPerSecond,
                            QObject* parent = nullptr);

    void request();
    // Forgets a run that waits for its turn.
    void cancel();

private:
    void run();

    std::function<void()> m_action;
    int m_runsPerSecond;
    std::deque<std::chrono::steady_clock::time_point> m_runs;
    QTimer m_delayedRun;
};

} // namespace stayvane
