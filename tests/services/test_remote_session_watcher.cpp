// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeRemoteSessions.h"
#include "services/RemoteSessionWatcher.h"

#include <QSignalSpy>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

using Sessions = std::vector<RemoteSession>;
Q_DECLARE_METATYPE(Sessions)

namespace {

constexpr auto ssh = RemoteSession::Kind::ssh;
constexpr auto desktop = RemoteSession::Kind::remoteDesktop;
constexpr auto vnc = RemoteSession::Kind::vnc;
constexpr auto rdp = RemoteSession::Kind::rdp;

} // namespace

class RemoteSessionWatcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesTheSessions_data()
    {
        QTest::addColumn<Sessions>("sessions");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << Sessions{} << "";
        QTest::newRow("one SSH peer") << Sessions{{ssh, "10.0.0.5", "logind c2"}} << "SSH from 10.0.0.5";
        QTest::newRow("three peers") << Sessions{{ssh, "10.0.0.5", "a"},
                                                 {ssh, "10.0.0.7", "b"},
                                                 {ssh, "::1", "c"}}
                                     << "SSH from 10.0.0.5, 10.0.0.7 and ::1";
        // logind and /proc both see a session of the system's sshd.
        QTest::newRow("one peer seen twice")
            << Sessions{{ssh, "10.0.0.5", "logind c2"}, {ssh, "10.0.0.5", "sshd 42"}} << "SSH from 10.0.0.5";
        QTest::newRow("no peer known") << Sessions{{ssh, "", "sshd 42"}} << "SSH session";
        QTest::newRow("a peer known and one not")
            << Sessions{{ssh, "", "sshd 42"}, {ssh, "10.0.0.5", "sshd 43"}} << "SSH from 10.0.0.5";
        QTest::newRow("remote desktop")
            << Sessions{{desktop, "office-pc", "logind 7"}} << "Remote desktop from office-pc";
        QTest::newRow("both kinds") << Sessions{{desktop, "", "logind 7"}, {ssh, "10.0.0.5", "logind 8"}}
                                    << "SSH from 10.0.0.5 and Remote desktop";
        QTest::newRow("VNC and RDP connections")
            << Sessions{{vnc, "10.0.0.5", "tcp 1"}, {rdp, "10.0.0.7", "tcp 2"}, {vnc, "10.0.0.5", "tcp 3"}}
            << "VNC from 10.0.0.5 and RDP from 10.0.0.7";
    }
    void namesTheSessions()
    {
        QFETCH(Sessions, sessions);
        QFETCH(QString, label);
        FakeRemoteSessions platform;
        platform.sessions = sessions;
        RemoteSessionWatcher watcher(platform);
        watcher.setEnabled(true);
        QCOMPARE(watcher.holdingLabel(), label);
        QCOMPARE(watcher.isHolding(), !label.isEmpty());
    }

    void followsSessionsOnlyWhileEnabled()
    {
        FakeRemoteSessions platform;
        RemoteSessionWatcher watcher(platform);
        QSignalSpy changed(&watcher, &KeepAwakeTrigger::holdingChanged);
        platform.open({{ssh, "10.0.0.5", "a"}});
        QVERIFY(!platform.handler);
        QVERIFY(!watcher.isHolding());

        watcher.setEnabled(true);
        QCOMPARE(watcher.holdingLabel(), QStringLiteral("SSH from 10.0.0.5"));
        QCOMPARE(changed.count(), 1);
        // A second session from the same peer changes nothing that is shown.
        platform.open({{ssh, "10.0.0.5", "a"}, {ssh, "10.0.0.5", "b"}});
        QCOMPARE(changed.count(), 1);
        platform.open({{ssh, "10.0.0.5", "a"}, {ssh, "10.0.0.9", "c"}});
        QCOMPARE(watcher.holdingLabel(), QStringLiteral("SSH from 10.0.0.5 and 10.0.0.9"));
        QCOMPARE(changed.count(), 2);
        platform.open({});
        QVERIFY(!watcher.isHolding());
        QCOMPARE(changed.count(), 3);

        platform.open({{ssh, "10.0.0.5", "a"}});
        watcher.setEnabled(false);
        QVERIFY(!platform.handler);
        QVERIFY(!watcher.isHolding());
        QCOMPARE(changed.count(), 5);
    }
};

QTEST_GUILESS_MAIN(RemoteSessionWatcherTest)
#include "test_remote_session_watcher.moc"
