// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/remote/RemoteSessionsPlatform.h"
#include "platform/remote/TcpSocketDiagnostics.h"
#include "platform/timer/IntervalThread.h"

#include <QObject>
#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace stayvane {

// The VNC and RDP connections to a server of this user among these sockets: established
// sockets of the user on a port one of the user's listeners holds, the listener's port a
// VNC display's (5900-5999) or RDP's (3389). Named by the peer's address, an IPv4 address
// mapped into IPv6 shown as IPv4. Our own connections to another machine's server and
// other users' servers do not count.
std::vector<RemoteSession> remoteDesktopSessions(const std::vector<TcpSocket>& sockets, uid_t user);

// Remote desktop connections to servers of this user (x11vnc, wayvnc, gnome-remote-desktop,
// xrdp's session), whatever the desktop knows of them. No event tells of a connection, so a
// thread of its own asks the kernel every interval while started; the main thread wakes
// only for a change.
class RemoteDesktopConnections : public QObject, public RemoteSessionsPlatform
{
    Q_OBJECT
public:
    explicit RemoteDesktopConnections(std::chrono::milliseconds interval, uid_t user = ::getuid(),
                                      QObject* parent = nullptr);
    ~RemoteDesktopConnections() override;

    void start(RemoteSessionsHandler handler) override;
    void stop() override;

    // One look on the calling thread: the user's listeners first, and the established
    // sockets only when one of them is a VNC or RDP server's. Nullopt when the kernel could
    // not be asked, with why in error.
    static std::optional<std::vector<RemoteSession>> readConnections(uid_t user, QString* error = nullptr);

private:
    // On the looking thread.
    void look(quint64 run);

    const std::chrono::milliseconds m_interval;
    const uid_t m_user;
    RemoteSessionsHandler m_handler;
    // Answers queued before a stop are dropped by their run.
    quint64 m_run = 0;
    // The looking thread's own while it runs.
    std::optional<std::vector<RemoteSession>> m_seen;
    bool m_failureLogged = false;
    std::unique_ptr<IntervalThread> m_thread;
};

} // namespace stayvane
