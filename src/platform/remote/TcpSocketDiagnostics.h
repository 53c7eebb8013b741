// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace stayvane {

// One TCP socket as the kernel's socket diagnostics tell of it.
struct TcpSocket
{
    int family = 0; // AF_INET or AF_INET6
    int state = 0;  // TCP_LISTEN, TCP_ESTABLISHED, ...
    unsigned localPort = 0;
    std::array<quint8, 16> peerAddress{}; // the first 4 bytes for AF_INET
    uid_t user = 0;
    quint32 inode = 0;
};

// A netlink socket to the kernel's socket diagnostics (NETLINK_SOCK_DIAG), which lists the
// TCP sockets in given states walking only the kernel's tables for those states. A reply
// that does not come within a second counts as a failure.
class TcpSocketDiagnostics
{
public:
    TcpSocketDiagnostics();
    ~TcpSocketDiagnostics();
    TcpSocketDiagnostics(const TcpSocketDiagnostics&) = delete;
    TcpSocketDiagnostics& operator=(const TcpSocketDiagnostics&) = delete;

    // Why the socket could not be opened; empty once open.
    const QString& error() const { return m_error; }

    // The family's sockets in the states, a mask of 1 << TCP_LISTEN and the like; nullopt
    // with error() set when the kernel could not be asked or refused.
    std::optional<std::vector<TcpSocket>> dump(int family, quint32 states);

private:
    bool send(int family, quint32 states);
    int m_fd = -1;
    quint32 m_sequence = 0;
    QString m_error;
};

} // namespace stayvane
