// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTest>
#include <functional>

namespace stayvane::test {

// A marker for checks that something did not happen: returns once a queued call has gone
// round the event loop `turns` times, so every chain of queued calls started before it
// (AppState forwards a service's notice one turn on, views refresh one turn after that)
// has been delivered when it is fewer hops deep.
inline bool waitForEventLoopTurns(int turns = 8)
{
    QObject context;
    int remaining = turns;
    std::function<void()> step = [&] {
        if (--remaining > 0)
            QMetaObject::invokeMethod(&context, step, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&context, step, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return remaining == 0; }, 10000);
}

} // namespace stayvane::test
