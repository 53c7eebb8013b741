// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/remote/RemoteDesktopConnections.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/tcp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace stayvane;
using namespace std::chrono_literals;

using Sockets = std::vector<TcpSocket>;
using Sessions = std::vector<RemoteSession>;
Q_DECLARE_METATYPE(Sockets)
Q_DECLARE_METATYPE(Sessions)

namespace {

const uid_t us = 1000;
constexpr auto vnc = RemoteSession::Kind::vnc;
constexpr auto rdp = RemoteSession::Kind::rdp;

std::array<quint8, 16> addressOf(int family, const char* text)
{
    std::array<quint8, 16> bytes{};
    ::inet_pton(family, text, bytes.data());
    return bytes;
}

TcpSocket listener(unsigned port, uid_t user = us, int family = AF_INET)
{
    return {family, TCP_LISTEN, port, {}, user, 1};
}

TcpSocket connection(unsigned localPort, const char* peer, quint32 inode, int state = TCP_ESTABLISHED,
                     uid_t user = us)
{
    const int family = QByteArray(peer).contains(':') ? AF_INET6 : AF_INET;
    return {family, state, localPort, addressOf(family, peer), user, inode};
}

// The sessions among these whose ids are the inodes of these sockets.
Sessions ours(const Sessions& sessions, const std::vector<qintptr>& descriptors)
{
    QStringList ids;
    for (const qintptr descriptor : descriptors) {
        struct stat status
        {};
        if (::fstat(int(descriptor), &status) == 0)
            ids << QStringLiteral("tcp %1").arg(status.st_ino);
    }
    Sessions found;
    std::copy_if(sessions.begin(), sessions.end(), std::back_inserter(found),
                 [&](const RemoteSession& session) { return ids.contains(session.id); });
    return found;
}

} // namespace

class RemoteDesktopConnectionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decides_data()
    {
        QTest::addColumn<Sockets>("sockets");
        QTest::addColumn<Sessions>("connections");
        QTest::newRow("VNC over IPv4") << Sockets{listener(5901), connection(5901, "10.0.0.5", 11)}
                                       << Sessions{{vnc, "10.0.0.5", "tcp 11"}};
        QTest::newRow("RDP, two clients")
            << Sockets{listener(3389), connection(3389, "10.0.0.5", 12), connection(3389, "10.0.0.6", 13)}
            << Sessions{{rdp, "10.0.0.5", "tcp 12"}, {rdp, "10.0.0.6", "tcp 13"}};
        QTest::newRow("the last VNC display") << Sockets{listener(5999), connection(5999, "127.0.0.1", 14)}
                                              << Sessions{{vnc, "127.0.0.1", "tcp 14"}};
        QTest::newRow("past the VNC displays")
            << Sockets{listener(6000), connection(6000, "127.0.0.1", 15)} << Sessions{};
        QTest::newRow("a listener alone") << Sockets{listener(5900)} << Sessions{};
        QTest::newRow("closing") << Sockets{listener(5900), connection(5900, "10.0.0.5", 16, TCP_CLOSE_WAIT)}
                                 << Sessions{};
        // Our client of another machine's VNC: its own port is any, its peer's 5901.
        QTest::newRow("our client of another machine's VNC")
            << Sockets{listener(5900), connection(43210, "10.0.0.5", 17)} << Sessions{};
        QTest::newRow("another user's server")
            << Sockets{listener(5900, us + 1), connection(5900, "10.0.0.5", 18, TCP_ESTABLISHED, us + 1)}
            << Sessions{};
        QTest::newRow("another user's connection to our server")
            << Sockets{listener(5900), connection(5900, "10.0.0.5", 19, TCP_ESTABLISHED, us + 1)}
            << Sessions{};
        QTest::newRow("no listener") << Sockets{connection(5900, "10.0.0.5", 20)} << Sessions{};
        QTest::newRow("IPv4 mapped into IPv6")
            << Sockets{listener(5900, us, AF_INET6), connection(5900, "::ffff:10.0.0.7", 21)}
            << Sessions{{vnc, "10.0.0.7", "tcp 21"}};
        QTest::newRow("IPv6") << Sockets{listener(3389, us, AF_INET6), connection(3389, "2001:db8::7", 22)}
                              << Sessions{{rdp, "2001:db8::7", "tcp 22"}};
    }
    void decides()
    {
        QFETCH(Sockets, sockets);
        QFETCH(Sessions, connections);
        QCOMPARE(remoteDesktopSessions(sockets, us), connections);
    }

    // A request the kernel refuses is a failure with the kernel's reason, not a hang, and
    // the socket still answers the next one.
    void reportsTheKernelsRefusal()
    {
        TcpSocketDiagnostics kernel;
        QCOMPARE(kernel.error(), QString());
        const int noFamily = 250;
        QCOMPARE(kernel.dump(noFamily, 1u << TCP_LISTEN), std::nullopt);
        QVERIFY2(kernel.error().contains(QString::fromLocal8Bit(std::strerror(EINVAL))),
                 qPrintable(kernel.error()));
        QVERIFY(kernel.dump(AF_INET, 1u << TCP_LISTEN).has_value());
    }

    // A real server and client over the loopback, as the kernel lists them: the server's
    // end of each connection counts, the client's end does not, and closing ends it.
    void seesRealConnections_data()
    {
        QTest::addColumn<QHostAddress>("address");
        QTest::newRow("IPv4") << QHostAddress(QHostAddress::LocalHost);
        QTest::newRow("IPv6") << QHostAddress(QHostAddress::LocalHostIPv6);
    }
    void seesRealConnections()
    {
        QFETCH(QHostAddress, address);
        QTcpServer server;
        for (quint16 port = 5950; port <= 5999 && !server.isListening(); ++port)
            server.listen(address, port);
        if (!server.isListening())
            QSKIP("no free VNC display port on this address");

        RemoteDesktopConnections connections(20ms);
        std::vector<Sessions> reports;
        connections.start([&](const Sessions& sessions) { reports.push_back(sessions); });

        QTcpSocket clients[2];
        std::vector<qintptr> serverEnds;
        std::vector<QTcpSocket*> accepted;
        for (QTcpSocket& client : clients) {
            QSignalSpy connected(&server, &QTcpServer::newConnection);
            client.connectToHost(address, server.serverPort());
            QVERIFY(client.waitForConnected(5000));
            QVERIFY(connected.wait());
            accepted.push_back(server.nextPendingConnection());
            serverEnds.push_back(accepted.back()->socketDescriptor());
        }
        const QString peer = address.toString();
        QTRY_VERIFY(!reports.empty() && ours(reports.back(), serverEnds).size() == 2);
        for (const RemoteSession& session : ours(reports.back(), serverEnds)) {
            QCOMPARE(session.kind, vnc);
            QCOMPARE(session.host, peer);
        }
        const std::vector<qintptr> clientEnds{clients[0].socketDescriptor(), clients[1].socketDescriptor()};
        QCOMPARE(ours(reports.back(), clientEnds), Sessions{});
        QCOMPARE(ours(RemoteDesktopConnections::readConnections(::getuid()).value(), serverEnds).size(),
                 size_t(2));

        // The inode of a closed socket may come again: look for the one still open.
        const std::vector<qintptr> stillOpen{serverEnds[1]};
        clients[0].close();
        QTRY_VERIFY(ours(reports.back(), serverEnds) == ours(reports.back(), stillOpen) &&
                    ours(reports.back(), stillOpen).size() == 1);
        clients[1].close();
        QTRY_COMPARE(ours(reports.back(), stillOpen), Sessions{});

        // Nothing more once stopped, though the kernel shows a new connection: a marker
        // queued after it arrives after any report that would be on its way.
        connections.stop();
        const size_t reported = reports.size();
        QTcpSocket late;
        late.connectToHost(address, server.serverPort());
        QVERIFY(late.waitForConnected(5000));
        QTRY_VERIFY(server.hasPendingConnections());
        const std::vector<qintptr> lateEnd{server.nextPendingConnection()->socketDescriptor()};
        QTRY_COMPARE(ours(RemoteDesktopConnections::readConnections(::getuid()).value(), lateEnd).size(),
                     size_t(1));
        bool marked = false;
        QMetaObject::invokeMethod(
            this, [&] { marked = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(marked);
        QCOMPARE(reports.size(), reported);
    }
};

QTEST_GUILESS_MAIN(RemoteDesktopConnectionsTest)
#include "test_remote_desktop_connections.moc"
