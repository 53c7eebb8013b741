// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "EventLoop.h"
#include "FakeApp.h"
#include "LogReader.h"
#include "core/ActivationTimer.h"
#include "core/AppState.h"
#include "platform/notify/LinuxNotify.h"
#include "services/NotificationService.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QtTest>

using namespace stayvane;
using namespace stayvane::test;
using namespace std::chrono_literals;

namespace {

const QString busName = QStringLiteral("org.freedesktop.Notifications");
const QString icon = QStringLiteral("org.stayvane.Stayvane");

LinuxNotify makeCenter()
{
    return LinuxNotify(QDBusConnection::sessionBus(), QStringLiteral("Stayvane"), icon);
}

bool hasLineStartingWith(const LogReader& log, const QString& prefix)
{
    for (const QString& line : log.lines()) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

QVariantMap hintsOf(const QVariant& argument)
{
    QVariantMap hints;
    argument.value<QDBusArgument>() >> hints;
    return hints;
}

// The identifier the mock gave the notification with this title: it numbers the new ones
// from 1 in the order they came.
uint shownIdOf(const DBusMock& daemon, const QString& title)
{
    uint next = 1;
    for (const QVariantList& call : daemon.methodCalls("Notify")) {
        const uint id = call[1].toUInt() ? call[1].toUInt() : next++;
        if (call[3].toString() == title)
            return id;
    }
    return 0;
}

void emitActionInvoked(const DBusMock& daemon, uint id, const QString& key)
{
    daemon.call(
        "org.freedesktop.DBus.Mock", "EmitSignal",
        {busName, "ActionInvoked", "us",
         QVariantList{QVariant::fromValue(QDBusVariant(id)), QVariant::fromValue(QDBusVariant(key))}});
}

} // namespace

class LinuxNotifyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answeringServerGrantsPermission()
    {
        auto daemon = DBusMock::startTemplate("notification_daemon", busName);
        QVERIFY(daemon);
        LinuxNotify center = makeCenter();
        NotificationService service(center);
        LogReader log;

        service.requestAuthorization();

        QTRY_COMPARE(log.lines(), QStringList{"[INFO] Notification auth granted: true"});
    }

    // A burst of the same kind shows its first and its last message, the last in place of
    // the first (the identifier the server gave it); another kind is a notification of its own.
    void aNotificationReplacesTheLastOfItsKind()
    {
        auto daemon = DBusMock::startTemplate("notification_daemon", busName);
        QVERIFY(daemon);
        LinuxNotify center = makeCenter();
        NotificationService service(center);
        LogReader log;
        const QString body =
            QStringLiteral("Virtual display created (1920x1080 @ 60Hz). Sleep prevention enabled.");

        service.send("Stayvane Activated", body, NotificationService::Kind::state);
        for (int i = 0; i < 500; ++i)
            service.send(i % 2 ? "Stayvane Activated" : "Stayvane Deactivated", QString::number(i),
                         NotificationService::Kind::state);
        service.send("Stayvane Error", "Failed to activate: x", NotificationService::Kind::error);

        QTRY_COMPARE(daemon->methodCalls("Notify").size(), 3);
        const QList<QVariantList> calls = daemon->methodCalls("Notify");
        for (const QVariantList& call : calls) {
            QCOMPARE(call.size(), 8);
            QCOMPARE(call[0].toString(), QStringLiteral("Stayvane"));
            QCOMPARE(call[2].toString(), icon);
            QVERIFY(call[5].toStringList().isEmpty());
            QCOMPARE(hintsOf(call[6]), (QVariantMap{{"sound-name", "message-new-instant"}}));
            QCOMPARE(call[7].toInt(), -1);
        }
        const auto shown = [&calls](int i) {
            return QStringList{calls[i][1].toString(), calls[i][3].toString(), calls[i][4].toString()};
        };
        QCOMPARE(shown(0), (QStringList{"0", "Stayvane Activated", body}));
        // The error does not wait for the state; the mock numbers its notifications from 1.
        const QList<QStringList> rest{shown(1), shown(2)};
        QVERIFY(rest.contains(QStringList{"1", "Stayvane Activated", "499"}));
        QVERIFY(rest.contains(QStringList{"0", "Stayvane Error", "Failed to activate: x"}));

        // Nothing else follows: a marker sent afterwards arrives alone.
        service.send("marker", "m", NotificationService::Kind::other);
        QTRY_COMPARE(daemon->methodCalls("Notify").size(), 4);
        QCOMPARE(daemon->methodCalls("Notify").last().value(3).toString(), QStringLiteral("marker"));
        QVERIFY(log.lines().isEmpty());
    }

    // A body is plain text: escaped for a server that reads bodies as markup, as it is for
    // one that does not. Until the server has said, it is escaped.
    void bodiesAreEscapedWhereMarkupIsRead_data()
    {
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<QString>("sent");
        const QString body = R"(<img src="/dev/zero"> & more)";
        QTest::newRow("markup") << "body body-markup"
                                << R"(&lt;img src=&quot;/dev/zero&quot;&gt; &amp; more)";
        QTest::newRow("no markup") << "body" << body;
    }
    void bodiesAreEscapedWhereMarkupIsRead()
    {
        QFETCH(QString, capabilities);
        auto daemon = DBusMock::startTemplate(
            "notification_daemon", busName, {QStringLiteral(R"({"capabilities": "%1"})").arg(capabilities)});
        QVERIFY(daemon);
        LinuxNotify center = makeCenter();
        NotificationService service(center);
        LogReader log;
        service.requestAuthorization();
        QTRY_VERIFY(log.contains("[INFO] Notification auth granted: true"));
        // The server answers in order: capabilities were asked for first.
        service.send("Stayvane Error", R"(<img src="/dev/zero"> & more)", NotificationService::Kind::error);
        QTRY_COMPARE(daemon->methodCalls("Notify").size(), 1);
        QTEST(daemon->methodCalls("Notify").first().value(4).toString(), "sent");
    }

    // An automatic row's notice is quiet: no sound, low urgency, and in a place of its own.
    void automaticNoticesAreQuiet()
    {
        auto daemon = DBusMock::startTemplate("notification_daemon", busName);
        QVERIFY(daemon);
        LinuxNotify center = makeCenter();
        NotificationService service(center);
        service.send("Keeping awake: VLC media player is playing", QString(),
                     NotificationService::Kind::automatic);
        service.send("Stayvane Activated", "Sleep prevention enabled.", NotificationService::Kind::state);
        QTRY_COMPARE(daemon->methodCalls("Notify").size(), 2);
        for (const QVariantList& call : daemon->methodCalls("Notify")) {
            const QVariantMap hints = hintsOf(call[6]);
            if (call[3].toString() == QLatin1String("Stayvane Activated")) {
                QCOMPARE(hints, (QVariantMap{{"sound-name", "message-new-instant"}}));
                continue;
            }
            QCOMPARE(hints.value("suppress-sound"), QVariant(true));
            QCOMPARE(hints.value("urgency").toInt(), 0);
            QVERIFY(!hints.contains("sound-name"));
            QCOMPARE(call[1].toUInt(), 0u);
        }
    }

    void mutedServicePostsNothing()
    {
        auto daemon = DBusMock::startTemplate("notification_daemon", busName);
        QVERIFY(daemon);
        LinuxNotify center = makeCenter();
        NotificationService service(center);
        LogReader log;

        service.setEnabled(false);
        service.send("Stayvane Deactivated", "muted");
        service.setEnabled(true);
        service.send("Stayvane Deactivated", "heard");

        // Calls are handled in order: once the second arrived, the first would have too.
        QTRY_COMPARE(daemon->methodCalls("Notify").size(), 1);
        QCOMPARE(daemon->methodCalls("Notify").first().value(4).toString(), QStringLiteral("heard"));
        QVERIFY(log.lines().isEmpty());
    }

    void missingServerIsLoggedWithoutWaiting()
    {
        LinuxNotify center = makeCenter();
        NotificationService service(center);
        LogReader log;

        service.requestAuthorization();
        service.send("Stayvane Error", "Failed to activate: nothing");
        QVERIFY(log.lines().isEmpty());

        QTRY_VERIFY(hasLineStartingWith(log, "[ERROR] Notification auth failed: "));
        QTRY_VERIFY(hasLineStartingWith(log, "[ERROR] Failed to send notification: "));
    }

    // Answers of another type than the interface's are failures, each with one line.
    void wrongReplyTypesAreFailures()
    {
        auto daemon = DBusMock::startObject(busName, "/org/freedesktop/Notifications", busName);
        QVERIFY(daemon);
        daemon->addMethod(busName, "GetServerInformation", "", "i", "ret = 4");
        daemon->addMethod(busName, "GetCapabilities", "", "as", "ret = ['body']");
        daemon->addMethod(busName, "Notify", "susssasa{sv}i", "s", "ret = 'one'");
        LinuxNotify center = makeCenter();
        NotificationService service(center);
        LogReader log;

        service.requestAuthorization();
        service.send("Stayvane Activated", "typed");

        QTRY_COMPARE(log.lines().size(), 2);
        QCOMPARE(
            log.lines(),
            (QStringList{"[ERROR] Notification auth failed: The notification server answered with the wrong "
                         "type (expected ssss, got i)",
                         "[ERROR] Failed to send notification: The notification server answered with the "
                         "wrong type (expected u, got s)"}));
    }

    // A slow server is waited for: its late answer is a delivery, not an error. The mock
    // answers in order, so the authorisation asked after the send is the marker that the
    // send's answer has come.
    void slowServerIsWaitedFor()
    {
        auto daemon = DBusMock::startObject(busName, "/org/freedesktop/Notifications", busName);
        QVERIFY(daemon);
        daemon->addMethod(busName, "Notify", "susssasa{sv}i", "u", "import time\ntime.sleep(3)\nret = 1");
        daemon->addMethod(busName, "GetServerInformation", "", "ssss", "ret = ('mock', 'test', '1', '1.2')");
        LinuxNotify center = makeCenter();
        NotificationService service(center);
        LogReader log;

        service.send("Stayvane Activated", "slow");
        service.requestAuthorization();
        QVERIFY(log.lines().isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(hasLineStartingWith(log, "[INFO] Notification auth granted: "), 15000);
        QVERIFY(!hasLineStartingWith(log, "[ERROR] Failed to send notification: "));
    }

    // The warning before a timed activation ends carries the server's button; the server's
    // ActionInvoked for it extends the activation by an hour, and the same signal from
    // anyone else than the server does nothing.
    void warningButtonExtendsTheActivation()
    {
        auto daemon = DBusMock::startTemplate("notification_daemon", busName);
        QVERIFY(daemon);
        FakeApp app;
        app.fake.platform.notify =
            std::make_unique<LinuxNotify>(QDBusConnection::sessionBus(), "Stayvane", icon);
        AppState& state = app.start();
        LogReader log;

        state.activateFor(AppState::endingWarningLead + 1s);
        uint id = 0;
        QTRY_VERIFY_WITH_TIMEOUT((id = shownIdOf(*daemon, "Keep-awake ends in 5 minutes")) != 0, 5000);
        const QVariantList call = daemon->methodCalls("Notify").last();
        QCOMPARE(call[5].toStringList(), (QStringList{"extend", "Extend 1 hour"}));

        QDBusConnection forger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "forger");
        QVERIFY(forger.isConnected());
        QVERIFY(
            forger.send(QDBusMessage::createSignal("/org/freedesktop/Notifications", busName, "ActionInvoked")
                        << id << QString("extend")));
        // Once the bus has answered both connections, it has passed the forged signal on.
        QVERIFY(forger.interface()->isServiceRegistered(busName).value());
        QCOMPARE(daemon->call(busName, "GetServerInformation").size(), 4);
        QVERIFY(waitForEventLoopTurns());
        QVERIFY(!log.contains("[INFO] Timed activation extended by 1 hour"));
        QVERIFY(*state.activationTimer().remaining() <= AppState::endingWarningLead);

        emitActionInvoked(*daemon, id, "extend");
        QTRY_VERIFY(log.contains("[INFO] Timed activation extended by 1 hour"));
        const auto remaining = state.activationTimer().remaining();
        QVERIFY(remaining && *remaining > 64min && *remaining <= 65min);
        QDBusConnection::disconnectFromBus("forger");
    }

    // A closed notification's button is forgotten; another one's still works.
    void closedNotificationForgetsItsButton()
    {
        auto daemon = DBusMock::startTemplate("notification_daemon", busName);
        QVERIFY(daemon);
        LinuxNotify center = makeCenter();
        NotificationService service(center);
        QStringList chosen;
        // The bus learns which connection owns the server's name before it passes its signals
        // on; until then the signals below would be lost, and the test would prove nothing.
        service.sendWithAction("Probe", "probe", {"go", "Go", [&chosen] { chosen << "probe"; }},
                               NotificationService::Kind::other);
        QTRY_VERIFY(shownIdOf(*daemon, "Probe") != 0);
        const uint probe = shownIdOf(*daemon, "Probe");
        QTRY_VERIFY((emitActionInvoked(*daemon, probe, "go"), chosen == QStringList{"probe"}));
        chosen.clear();

        service.sendWithAction("First", "one", {"go", "Go", [&chosen] { chosen << "first"; }},
                               NotificationService::Kind::reminder);
        service.sendWithAction("Second", "two", {"go", "Go", [&chosen] { chosen << "second"; }},
                               NotificationService::Kind::other);
        QTRY_VERIFY(shownIdOf(*daemon, "First") != 0 && shownIdOf(*daemon, "Second") != 0);
        const uint first = shownIdOf(*daemon, "First");
        const uint second = shownIdOf(*daemon, "Second");

        daemon->call(busName, "CloseNotification", {int(first)});
        emitActionInvoked(*daemon, first, "go");
        emitActionInvoked(*daemon, second, "other key");
        emitActionInvoked(*daemon, second, "go");
        QTRY_COMPARE(chosen, QStringList{"second"});
        // Chosen once, the button is spent.
        emitActionInvoked(*daemon, second, "go");
        service.sendWithAction("Third", "three", {"go", "Go", [&chosen] { chosen << "third"; }});
        QTRY_VERIFY(shownIdOf(*daemon, "Third") != 0);
        emitActionInvoked(*daemon, shownIdOf(*daemon, "Third"), "go");
        QTRY_COMPARE(chosen, (QStringList{"second", "third"}));
    }
};

QTEST_GUILESS_MAIN(LinuxNotifyTest)
#include "test_linux_notify.moc"
