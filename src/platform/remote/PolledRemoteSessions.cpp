// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/remote/PolledRemoteSessions.h"

namespace stayvane {

PolledRemoteSessions::PolledRemoteSessions(std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_interval(interval)
{}

PolledRemoteSessions::~PolledRemoteSessions()
{
    stop();
}

void PolledRemoteSessions::start(RemoteSessionsHandler handler)
{
    stop();
    m_handler = std::move(handler);
    const quint64 run = m_run;
    m_thread = std::make_unique<IntervalThread>(m_interval, [this, run] { lookAndReport(run); });
    m_thread->tickNow();
}

void PolledRemoteSessions::stop()
{
    // Waits for a look under way: afterwards the thread's state is this thread's.
    m_thread.reset();
    m_handler = nullptr;
    ++m_run;
    m_seen.reset();
    forget();
}

void PolledRemoteSessions::lookAndReport(quint64 run)
{
    std::optional<std::vector<RemoteSession>> sessions = look();
    if (!sessions || sessions == m_seen)
        return;
    m_seen = sessions;
    // Dropped with the object; the destructor waits for this look first.
    QMetaObject::invokeMethod(
        this,
        [this, run, sessions = std::move(*sessions)] {
            if (run == m_run && m_handler)
                m_handler(sessions);
        },
        Qt::QueuedConnection);
}

} // namespace stayvane
