// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "Logind.h"
#include "platform/logind/LogindSessions.h"

#include <QDBusMetaType>
#include <QTest>
#include <optional>
#include <unistd.h>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const uid_t us = ::getuid();

void addSession(const DBusMock& logind, const QString& id, uid_t user, const QVariantMap& properties)
{
    logind.call(QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("OpenSession"),
                {id, uint(user), QStringLiteral("alice"), properties});
}

QVariantMap remote(const QString& host, const QString& service = QStringLiteral("sshd"),
                   const QString& type = QStringLiteral("tty"))
{
    return {{"Remote", true}, {"RemoteHost", host}, {"Service", service}, {"Type", type}};
}

// What the sessions reported last were, as "ssh 10.0.0.5 (logind c2)"; nothing before a report.
class Reports
{
public:
    RemoteSessionsHandler handler()
    {
        return [this](const std::vector<RemoteSession>& sessions) {
            QStringList now;
            for (const RemoteSession& session : sessions)
                now << QStringLiteral("%1 %2 (%3)")
                           .arg(session.kind == RemoteSession::Kind::ssh ? "ssh" : "desktop", session.host,
                                session.id);
            last = now;
            ++count;
        };
    }
    std::optional<QStringList> last;
    int count = 0;
};

} // namespace

class LogindSessionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only this user's remote sessions that are not closing count; sshd's are SSH, a
    // graphical one a remote desktop.
    void listsThisUsersRemoteSessions()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        addSession(*logind, "c1", us, {{"Type", "x11"}, {"Service", "gdm-password"}});
        addSession(*logind, "c2", us, remote("10.0.0.5"));
        addSession(*logind, "c3", us + 1, remote("10.0.0.6"));
        addSession(*logind, "c4", us, remote("office-pc", "xrdp-sesman", "x11"));
        QVariantMap closing = remote("10.0.0.7");
        closing.insert("State", "closing");
        addSession(*logind, "c5", us, closing);
        addSession(*logind, "c6", us, remote("bad\nhost"));

        LogindSessions sessions(DBusMock::bus(), us);
        Reports reports;
        sessions.start(reports.handler());
        QTRY_COMPARE(reports.last, (QStringList{"ssh 10.0.0.5 (logind c2)", "desktop office-pc (logind c4)",
                                                "ssh bad host (logind c6)"}));
    }

    void followsSessionsAsTheyComeAndGo()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        LogindSessions sessions(DBusMock::bus(), us);
        Reports reports;
        sessions.start(reports.handler());
        QTRY_COMPARE(reports.last, QStringList());

        addSession(*logind, "c7", us, remote("10.0.0.5"));
        QTRY_COMPARE(reports.last, QStringList{"ssh 10.0.0.5 (logind c7)"});
        addSession(*logind, "c8", us, {});
        addSession(*logind, "c9", us, remote("10.0.0.9"));
        QTRY_COMPARE(reports.last, (QStringList{"ssh 10.0.0.5 (logind c7)", "ssh 10.0.0.9 (logind c9)"}));

        // Logged out with a process left behind: closing, not gone.
        logind->callAt(QStringLiteral("/org/freedesktop/login1/session/c9"),
                       QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("UpdateProperties"),
                       {QStringLiteral("org.freedesktop.login1.Session"), QVariantMap{{"State", "closing"}}});
        QTRY_COMPARE(reports.last, QStringList{"ssh 10.0.0.5 (logind c7)"});
        logind->call(QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("CloseSession"), {"c7"});
        QTRY_COMPARE(reports.last, QStringList());

        // A restarted logind is listed afresh.
        addSession(*logind, "c10", us, remote("10.0.0.10"));
        QTRY_COMPARE(reports.last, QStringList{"ssh 10.0.0.10 (logind c10)"});
        logind.reset();
        QTRY_COMPARE(reports.last, QStringList());
        logind = startLogind();
        QVERIFY(logind);
        addSession(*logind, "c11", us, remote("10.0.0.11"));
        QTRY_COMPARE(reports.last, QStringList{"ssh 10.0.0.11 (logind c11)"});

        // Stopped, it follows nothing; a session added meanwhile shows at the next start.
        sessions.stop();
        const int before = reports.count;
        addSession(*logind, "c12", us, remote("10.0.0.12"));
        Reports again;
        sessions.start(again.handler());
        QTRY_COMPARE(again.last, (QStringList{"ssh 10.0.0.11 (logind c11)", "ssh 10.0.0.12 (logind c12)"}));
        QCOMPARE(reports.count, before);
    }

    // Without logind there are none, and nothing waits.
    void noLogindMeansNoSessions()
    {
        LogindSessions sessions(DBusMock::bus(), us);
        Reports reports;
        sessions.start(reports.handler());
        QTRY_COMPARE(reports.last, QStringList());
    }
};

QTEST_GUILESS_MAIN(LogindSessionsTest)
#include "test_logind_sessions.moc"
