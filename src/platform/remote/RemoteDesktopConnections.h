// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/remote/PolledRemoteSessions.h"
#include "platform/remote/TcpSocketDiagnostics.h"

#include <chrono>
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
// xrdp's session), whatever the desktop knows of them. No event tells of a connection, so
// the kernel is asked every interval while started.
class RemoteDesktopConnections : public PolledRemoteSessions
{
    Q_OBJECT
public:
    explicit RemoteDesktopConnections(std::chrono::milliseconds interval, uid_t user = ::getuid(),
                                      QObject* parent = nullptr);
    ~RemoteDesktopConnections() override;

    // One look on the calling thread: the user's listeners first, and the established
    // sockets only when one of them is a VNC or RDP server's. Nullopt when the kernel could
    // not be asked, with why in error.
    static std::optional<std::vector<RemoteSession>> readConnections(uid_t user, QString* error = nullptr);

private:
    std::optional<std::vector<RemoteSession>> look() override;

    const uid_t m_user;
    // The looking thread's own while it runs.
    bool m_failureLogged = false;
};

} // namespace stayvane
