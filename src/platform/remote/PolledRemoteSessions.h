// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/remote/RemoteSessionsPlatform.h"
#include "platform/timer/IntervalThread.h"

#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

namespace stayvane {

// Remote sessions that no event tells of: while started, a thread of its own looks every
// interval (and once at the start), and the main thread wakes only when what a look finds
// differs from the last. Looks made before a stop report nothing. A derived class stops in
// its own destructor, before what its looks use goes.
class PolledRemoteSessions : public QObject, public RemoteSessionsPlatform
{
    Q_OBJECT
public:
    ~PolledRemoteSessions() override;

    void start(RemoteSessionsHandler handler) override;
    void stop() override;

protected:
    PolledRemoteSessions(std::chrono::milliseconds interval, QObject* parent);

    // On the looking thread: the sessions open now; none when the look found nothing to
    // read again since the last one.
    virtual std::optional<std::vector<RemoteSession>> look() = 0;
    // On the owner's thread after a stop (the looking thread has ended): forgets what the
    // looks kept.
    virtual void forget() {}

private:
    void lookAndReport(quint64 run);

    const std::chrono::milliseconds m_interval;
    RemoteSessionsHandler m_handler;
    // Answers queued before a stop are dropped by their run.
    quint64 m_run = 0;
    // The looking thread's own while it runs.
    std::optional<std::vector<RemoteSession>> m_seen;
    std::unique_ptr<IntervalThread> m_thread;
};

} // namespace stayvane
