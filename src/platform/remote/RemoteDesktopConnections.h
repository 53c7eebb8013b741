// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/remote/RemoteSessionsPlatform.h"
#include "platform/timer/IntervalThread.h"

#include <QByteArray>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace stayvane {

// The VNC and RDP connections to a server of this user, as one listing of /proc/net/tcp or
// /proc/net/tcp6 shows them: established sockets of the user whose own port is a VNC
// display's (5900-5999) or RDP's (3389), named by the peer's address (an IPv4 address
// mapped into IPv6 shown as IPv4). Listeners and our own connections to another machine's
// server do not count; lines that cannot be read are passed over.
std::vector<RemoteSession> parseTcpConnections(const QByteArray& table, uid_t user);

// Remote desktop connections to servers of this user (x11vnc, wayvnc, gnome-remote-desktop,
// xrdp's session), whatever the desktop knows of them. No event tells of a connection, so a
// thread of its own reads both tables every interval while started; the main thread wakes
// only for a change.
class RemoteDesktopConnections : public QObject, public RemoteSessionsPlatform
{
    Q_OBJECT
public:
    RemoteDesktopConnections(std::chrono::milliseconds interval, QString procRoot = QStringLiteral("/proc"),
                             uid_t user = ::getuid(), QObject* parent = nullptr);
    ~RemoteDesktopConnections() override;

    void start(RemoteSessionsHandler handler) override;
    void stop() override;

    // One reading of procRoot's tables on the calling thread.
    static std::vector<RemoteSession> readConnections(const QString& procRoot, uid_t user);

private:
    // On the looking thread.
    void look(quint64 run);

    const std::chrono::milliseconds m_interval;
    const QString m_procRoot;
    const uid_t m_user;
    RemoteSessionsHandler m_handler;
    // Answers queued before a stop are dropped by their run.
    quint64 m_run = 0;
    // The looking thread's own while it runs.
    std::optional<std::vector<RemoteSession>> m_seen;
    std::unique_ptr<IntervalThread> m_thread;
};

} // namespace stayvane
