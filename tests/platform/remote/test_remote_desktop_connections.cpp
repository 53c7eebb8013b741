// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/remote/RemoteDesktopConnections.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <unistd.h>

using namespace stayvane;
using namespace std::chrono_literals;

using Sessions = std::vector<RemoteSession>;
Q_DECLARE_METATYPE(Sessions)

namespace {

const uid_t us = 1000;
constexpr auto vnc = RemoteSession::Kind::vnc;
constexpr auto rdp = RemoteSession::Kind::rdp;

const QByteArray tcpHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode\n";
const QByteArray tcp6Header =
    "  sl  local_address                         remote_address                        st "
    "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// One socket's line, its addresses as a little-endian machine's kernel writes them.
QByteArray line(const QByteArray& local, const QByteArray& remote, const QByteArray& state, uid_t user,
                int inode)
{
    return "   0: " + local + ' ' + remote + ' ' + state + " 00000000:00000000 00:00000000 00000000  " +
           QByteArray::number(user) + "        0 " + QByteArray::number(inode) +
           " 1 0000000000000000 20 4 30 10 -1\n";
}

// 127.0.0.1, 10.0.0.5, ::ffff:10.0.0.7, 2001:db8::7 and ::
const QByteArray loopback = "0100007F";
const QByteArray office = "0500000A";
const QByteArray mappedHome = "0000000000000000FFFF00000700000A";
const QByteArray v6Peer = "B80D0120000000000000000007000000";
const QByteArray v6Any = "00000000000000000000000000000000";

} // namespace

class RemoteDesktopConnectionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            QSKIP("the tables below are a little-endian machine's");
    }

    void readsTheTable_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<Sessions>("connections");
        QTest::newRow("VNC over IPv4") << tcpHeader + line(loopback + ":170D", office + ":A8CA", "01", us, 11)
                                       << Sessions{{vnc, "10.0.0.5", "tcp 11"}};
        QTest::newRow("RDP over IPv4") << tcpHeader + line(office + ":0D3D", office + ":C001", "01", us, 12)
                                       << Sessions{{rdp, "10.0.0.5", "tcp 12"}};
        QTest::newRow("the last VNC display")
            << tcpHeader + line(loopback + ":176F", loopback + ":A8CA", "01", us, 13)
            << Sessions{{vnc, "127.0.0.1", "tcp 13"}};
        QTest::newRow("past the VNC displays")
            << tcpHeader + line(loopback + ":1770", loopback + ":A8CA", "01", us, 14) << Sessions{};
        QTest::newRow("a listener") << tcpHeader + line(loopback + ":170D", "00000000:0000", "0A", us, 15)
                                    << Sessions{};
        QTest::newRow("closing") << tcpHeader + line(loopback + ":170D", office + ":A8CA", "08", us, 16)
                                 << Sessions{};
        QTest::newRow("our client of another machine's VNC")
            << tcpHeader + line(loopback + ":A8CA", office + ":170D", "01", us, 17) << Sessions{};
        QTest::newRow("another user's server")
            << tcpHeader + line(loopback + ":170D", office + ":A8CA", "01", us + 1, 18) << Sessions{};
        QTest::newRow("IPv4 mapped into IPv6")
            << tcp6Header + line(v6Any + ":170D", mappedHome + ":A8CA", "01", us, 19)
            << Sessions{{vnc, "10.0.0.7", "tcp 19"}};
        QTest::newRow("IPv6") << tcp6Header + line(v6Any + ":0D3D", v6Peer + ":A8CA", "01", us, 20)
                              << Sessions{{rdp, "2001:db8::7", "tcp 20"}};
        QTest::newRow("malformed lines among good ones")
            << tcpHeader + "   0: 0100007F:170D\n" + line("0100007G:170D", office + ":A8CA", "01", us, 21) +
                   line("0100007F:170D0", office + ":A8CA", "01", us, 22) +
                   line("0100007F:170D", "0500000:A8CA", "01", us, 23) + "\n" +
                   line(loopback + ":170E", office + ":A8CB", "01", us, 24)
            << Sessions{{vnc, "10.0.0.5", "tcp 24"}};
        QTest::newRow("empty") << QByteArray() << Sessions{};
    }
    void readsTheTable()
    {
        QFETCH(QByteArray, table);
        QFETCH(Sessions, connections);
        QCOMPARE(parseTcpConnections(table, us), connections);
    }

    // Both tables read while started, a report for each change only, nothing once stopped.
    void followsTheTables()
    {
        QTemporaryDir root;
        QDir().mkpath(root.filePath("net"));
        const auto write = [&](const QString& name, const QByteArray& text) {
            QFile file(root.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        };
        write("net/tcp", tcpHeader + line(loopback + ":170D", office + ":A8CA", "01", us, 11));
        write("net/tcp6", tcp6Header + line(v6Any + ":0D3D", mappedHome + ":A8CA", "01", us, 5));

        RemoteDesktopConnections connections(20ms, root.path(), us);
        std::vector<Sessions> reports;
        connections.start([&](const Sessions& sessions) { reports.push_back(sessions); });
        QTRY_COMPARE(reports.size(), size_t(1));
        QCOMPARE(reports[0], (Sessions{{vnc, "10.0.0.5", "tcp 11"}, {rdp, "10.0.0.7", "tcp 5"}}));

        write("net/tcp", tcpHeader);
        QTRY_COMPARE(reports.size(), size_t(2));
        QCOMPARE(reports[1], (Sessions{{rdp, "10.0.0.7", "tcp 5"}}));

        // The tables were read again, unchanged, while the report was awaited: unreported,
        // the next report is the next change.
        write("net/tcp6", tcp6Header);
        QTRY_COMPARE(reports.size(), size_t(3));
        QCOMPARE(reports[2], Sessions{});

        connections.stop();
        write("net/tcp", tcpHeader + line(loopback + ":170D", office + ":A8CA", "01", us, 11));
        connections.start([&](const Sessions& sessions) { reports.push_back(sessions); });
        QTRY_COMPARE(reports.size(), size_t(4));
        QCOMPARE(reports[3], (Sessions{{vnc, "10.0.0.5", "tcp 11"}}));
    }
};

QTEST_GUILESS_MAIN(RemoteDesktopConnectionsTest)
#include "test_remote_desktop_connections.moc"
