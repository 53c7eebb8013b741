// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/remote/TcpSocketDiagnostics.h"

#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace stayvane {
namespace {

QString failure(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

TcpSocket socketOf(const inet_diag_msg& message)
{
    TcpSocket socket;
    socket.family = message.idiag_family;
    socket.state = message.idiag_state;
    socket.localPort = ntohs(message.id.idiag_sport);
    std::memcpy(socket.peerAddress.data(), message.id.idiag_dst, socket.peerAddress.size());
    socket.user = message.idiag_uid;
    socket.inode = message.idiag_inode;
    return socket;
}

} // namespace

TcpSocketDiagnostics::TcpSocketDiagnostics()
{
    m_fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (m_fd < 0) {
        m_error = failure("cannot open a socket diagnostics socket");
        return;
    }
    const timeval timeout{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

TcpSocketDiagnostics::~TcpSocketDiagnostics()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TcpSocketDiagnostics::send(int family, quint32 states)
{
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = ++m_sequence;
    message.request.sdiag_family = quint8(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = states;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent =
            ::sendto(m_fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
        if (sent == ssize_t(sizeof message))
            return true;
        if (sent < 0 && errno == EINTR)
            continue;
        m_error = failure("cannot ask for the TCP sockets");
        return false;
    }
}

std::optional<std::vector<TcpSocket>> TcpSocketDiagnostics::dump(int family, quint32 states)
{
    if (m_fd < 0 || !send(family, states))
        return std::nullopt;
    std::vector<TcpSocket> sockets;
    // Netlink's own alignment; a page-sized buffer or more holds a whole part of a dump.
    alignas(nlmsghdr) char buffer[32 * 1024];
    for (;;) {
        iovec part{buffer, sizeof buffer};
        msghdr received{};
        received.msg_iov = &part;
        received.msg_iovlen = 1;
        const ssize_t size = ::recvmsg(m_fd, &received, 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size < 0) {
            m_error = failure("no list of the TCP sockets");
            return std::nullopt;
        }
        if (received.msg_flags & MSG_TRUNC) {
            m_error = QStringLiteral("the list of the TCP sockets came cut short");
            return std::nullopt;
        }
        int left = int(size);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            // A late answer to an earlier request that timed out.
            if (header->nlmsg_seq != m_sequence)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return sockets;
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                errno = header->nlmsg_len >= NLMSG_LENGTH(sizeof *error) ? -error->error : EPROTO;
                m_error = failure("the kernel would not list the TCP sockets");
                return std::nullopt;
            }
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            sockets.push_back(socketOf(*static_cast<const inet_diag_msg*>(NLMSG_DATA(header))));
        }
    }
}

} // namespace stayvane
