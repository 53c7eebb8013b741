// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/remote/RemoteDesktopConnections.h"

#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

namespace stayvane {
namespace {

constexpr const char* established = "01";
constexpr unsigned rdpPort = 3389;
constexpr unsigned firstVncPort = 5900;
constexpr unsigned lastVncPort = 5999;

std::optional<quint32> hexWord(const QByteArray& text)
{
    bool ok = false;
    const quint32 word = text.toUInt(&ok, 16);
    return ok ? std::optional(word) : std::nullopt;
}

struct Endpoint
{
    QString address;
    unsigned port = 0;
};

// "0100007F:170D" or its 32-digit IPv6 form: the address as the kernel's words in this
// machine's byte order, then the port.
std::optional<Endpoint> parseEndpoint(const QByteArray& field)
{
    const qsizetype colon = field.indexOf(':');
    if (colon != 8 && colon != 32)
        return std::nullopt;
    const std::optional<quint32> port = hexWord(field.mid(colon + 1));
    if (!port || *port > 0xffff || field.size() - colon - 1 != 4)
        return std::nullopt;
    std::array<unsigned char, 16> bytes{};
    for (qsizetype word = 0; word < colon / 8; ++word) {
        const std::optional<quint32> value = hexWord(field.mid(word * 8, 8));
        if (!value)
            return std::nullopt;
        std::memcpy(bytes.data() + word * 4, &*value, 4);
    }
    const bool isV4 = colon == 8;
    const bool isMapped = !isV4 && IN6_IS_ADDR_V4MAPPED(reinterpret_cast<const in6_addr*>(bytes.data()));
    char text[INET6_ADDRSTRLEN] = {};
    if (isV4 || isMapped)
        ::inet_ntop(AF_INET, bytes.data() + (isV4 ? 0 : 12), text, sizeof text);
    else
        ::inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
    return Endpoint{QString::fromLatin1(text), *port};
}

std::optional<RemoteSession::Kind> kindOfPort(unsigned port)
{
    if (port == rdpPort)
        return RemoteSession::Kind::rdp;
    if (port >= firstVncPort && port <= lastVncPort)
        return RemoteSession::Kind::vnc;
    return std::nullopt;
}

// To the end, which /proc's files tell only by a read of nothing: every read walks the
// kernel's socket table again from where the last stopped, so as few reads as can be.
QByteArray readTable(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray table;
    constexpr qsizetype chunk = 64 * 1024;
    for (;;) {
        const qsizetype size = table.size();
        table.resize(size + chunk);
        const ssize_t got = ::read(fd, table.data() + size, chunk);
        table.resize(size + std::max<ssize_t>(got, 0));
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(fd);
    return table;
}

} // namespace

std::vector<RemoteSession> parseTcpConnections(const QByteArray& table, uid_t user)
{
    std::vector<RemoteSession> connections;
    for (const QByteArray& line : table.split('\n')) {
        // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 10 || fields[3] != established)
            continue;
        bool ok = false;
        if (fields[7].toUInt(&ok) != user || !ok)
            continue;
        const std::optional<Endpoint> local = parseEndpoint(fields[1]);
        const std::optional<Endpoint> peer = parseEndpoint(fields[2]);
        if (!local || !peer)
            continue;
        if (const std::optional<RemoteSession::Kind> kind = kindOfPort(local->port)) {
            connections.push_back(
                {*kind, peer->address, QStringLiteral("tcp ") + QString::fromLatin1(fields[9])});
        }
    }
    return connections;
}

RemoteDesktopConnections::RemoteDesktopConnections(std::chrono::milliseconds interval, QString procRoot,
                                                   uid_t user, QObject* parent)
    : QObject(parent), m_interval(interval), m_procRoot(std::move(procRoot)), m_user(user)
{}

RemoteDesktopConnections::~RemoteDesktopConnections()
{
    stop();
}

void RemoteDesktopConnections::start(RemoteSessionsHandler handler)
{
    stop();
    m_handler = std::move(handler);
    const quint64 run = m_run;
    m_thread = std::make_unique<IntervalThread>(m_interval, [this, run] { look(run); });
    m_thread->tickNow();
}

void RemoteDesktopConnections::stop()
{
    // Waits for a look under way: afterwards the thread's state is this thread's.
    m_thread.reset();
    m_handler = nullptr;
    ++m_run;
    m_seen.reset();
}

void RemoteDesktopConnections::look(quint64 run)
{
    std::vector<RemoteSession> connections = readConnections(m_procRoot, m_user);
    if (connections == m_seen)
        return;
    m_seen = connections;
    // Dropped with the object; the destructor waits for this look first.
    QMetaObject::invokeMethod(
        this,
        [this, run, connections = std::move(connections)] {
            if (run == m_run && m_handler)
                m_handler(connections);
        },
        Qt::QueuedConnection);
}

std::vector<RemoteSession> RemoteDesktopConnections::readConnections(const QString& procRoot, uid_t user)
{
    std::vector<RemoteSession> connections = parseTcpConnections(readTable(procRoot + "/net/tcp"), user);
    std::vector<RemoteSession> overIpv6 = parseTcpConnections(readTable(procRoot + "/net/tcp6"), user);
    connections.insert(connections.end(), overIpv6.begin(), overIpv6.end());
    // The kernel's order changes as sockets come and go; a change is one of the set.
    std::sort(connections.begin(), connections.end(),
              [](const RemoteSession& a, const RemoteSession& b) { return a.id < b.id; });
    return connections;
}

} // namespace stayvane
