// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/remote/RemoteDesktopConnections.h"

#include "platform/log/Logger.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>

namespace stayvane {
namespace {

constexpr unsigned rdpPort = 3389;
constexpr unsigned firstVncPort = 5900;
constexpr unsigned lastVncPort = 5999;
constexpr int families[] = {AF_INET, AF_INET6};

std::optional<RemoteSession::Kind> kindOfPort(unsigned port)
{
    if (port == rdpPort)
        return RemoteSession::Kind::rdp;
    if (port >= firstVncPort && port <= lastVncPort)
        return RemoteSession::Kind::vnc;
    return std::nullopt;
}

// The VNC and RDP ports the user's own servers listen on.
std::set<unsigned> serverPorts(const std::vector<TcpSocket>& sockets, uid_t user)
{
    std::set<unsigned> ports;
    for (const TcpSocket& socket : sockets) {
        if (socket.state == TCP_LISTEN && socket.user == user && kindOfPort(socket.localPort))
            ports.insert(socket.localPort);
    }
    return ports;
}

QString peerText(const TcpSocket& socket)
{
    const auto* address = reinterpret_cast<const in6_addr*>(socket.peerAddress.data());
    const bool isV4 = socket.family == AF_INET;
    char text[INET6_ADDRSTRLEN] = {};
    if (isV4 || IN6_IS_ADDR_V4MAPPED(address))
        ::inet_ntop(AF_INET, socket.peerAddress.data() + (isV4 ? 0 : 12), text, sizeof text);
    else
        ::inet_ntop(AF_INET6, address, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

std::vector<RemoteSession> remoteDesktopSessions(const std::vector<TcpSocket>& sockets, uid_t user)
{
    const std::set<unsigned> ports = serverPorts(sockets, user);
    std::vector<RemoteSession> connections;
    for (const TcpSocket& socket : sockets) {
        if (socket.state != TCP_ESTABLISHED || socket.user != user || !ports.contains(socket.localPort))
            continue;
        connections.push_back(
            {*kindOfPort(socket.localPort), peerText(socket), QStringLiteral("tcp %1").arg(socket.inode)});
    }
    // The kernel's order changes as sockets come and go; a change is one of the set.
    std::sort(connections.begin(), connections.end(),
              [](const RemoteSession& a, const RemoteSession& b) { return a.id < b.id; });
    return connections;
}

RemoteDesktopConnections::RemoteDesktopConnections(std::chrono::milliseconds interval, uid_t user,
                                                   QObject* parent)
    : PolledRemoteSessions(interval, parent), m_user(user)
{}

RemoteDesktopConnections::~RemoteDesktopConnections()
{
    stop();
}

std::optional<std::vector<RemoteSession>> RemoteDesktopConnections::look()
{
    QString error;
    std::vector<RemoteSession> connections =
        readConnections(m_user, &error).value_or(std::vector<RemoteSession>{});
    if (!error.isEmpty() && !m_failureLogged) {
        m_failureLogged = true;
        Logger::shared().error(QStringLiteral("VNC and RDP connections unknown: ") + error);
    }
    return connections;
}

std::optional<std::vector<RemoteSession>> RemoteDesktopConnections::readConnections(uid_t user,
                                                                                    QString* error)
{
    TcpSocketDiagnostics kernel;
    std::vector<TcpSocket> sockets;
    const auto dumpAll = [&](quint32 states) {
        for (const int family : families) {
            std::optional<std::vector<TcpSocket>> some = kernel.dump(family, states);
            if (!some) {
                if (error)
                    *error = kernel.error();
                return false;
            }
            sockets.insert(sockets.end(), some->begin(), some->end());
        }
        return true;
    };
    // Nearly every machine serves no remote desktop: one short list of listeners, then.
    if (!dumpAll(1u << TCP_LISTEN))
        return std::nullopt;
    if (serverPorts(sockets, user).empty())
        return std::vector<RemoteSession>{};
    if (!dumpAll(1u << TCP_ESTABLISHED))
        return std::nullopt;
    return remoteDesktopSessions(sockets, user);
}

} // namespace stayvane
