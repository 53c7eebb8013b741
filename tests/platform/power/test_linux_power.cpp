// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "Logind.h"
#include "platform/power/LinuxPower.h"
#include "services/SleepService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <optional>

using namespace stayvane;
using namespace stayvane::test;
using State = InhibitorStatus::State;

namespace {

const QString reason = SleepService::defaultReason;
// The program names its inhibitors after what keeps the machine awake.
const QString userReason = QStringLiteral("Stayvane: kept awake by the user");
const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

std::unique_ptr<DBusMock> startScreenSaver()
{
    auto mock = DBusMock::startObject("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                      screenSaverInterface);
    if (mock) {
        mock->addMethod(screenSaverInterface, "Inhibit", "ss", "u", "ret = 4242");
        mock->addMethod(screenSaverInterface, "UnInhibit", "u", "", "");
        mock->addMethod(screenSaverInterface, "SimulateUserActivity", "", "", "");
    }
    return mock;
}

std::unique_ptr<DBusMock> startPortal(const QString& parameters = QStringLiteral("{}"))
{
    return DBusMock::startTemplate(QStringLiteral(INHIBIT_PORTAL_TEMPLATE), "org.freedesktop.portal.Desktop",
                                   {parameters});
}

std::unique_ptr<DBusMock> startGnomeSession(const QString& parameters = QStringLiteral("{}"))
{
    return DBusMock::startTemplate(QStringLiteral(GNOME_SESSION_TEMPLATE), "org.gnome.SessionManager",
                                   {parameters});
}

QStringList portalList(const DBusMock& portal, const QString& method)
{
    return portal.callAt("/org/freedesktop/portal/desktop", mockInterface, method).value(0).toStringList();
}

QStringList gnomeInhibitors(const DBusMock& session)
{
    return session.callAt("/org/gnome/SessionManager", mockInterface, "Inhibitors").value(0).toStringList();
}

// logind says a suspend has ended.
void resume(const DBusMock& logind)
{
    logind.call(mockInterface, "EmitSignal",
                {"org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                 QVariantList{QVariant::fromValue(QDBusVariant(false))}});
}

LinuxPower makePower()
{
    return LinuxPower(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

} // namespace

class LinuxPowerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pending at once, then held: logind's idle lock; the lid inhibitor is its lid-switch lock.
    void systemAndLidSleepAreLogindInhibitors()
    {
        auto logind = startLogind();
        // A portal that refuses: else the bus would start an installed one for the suspend
        // inhibitor, and hand the request to the next test's portal.
        auto portal = startPortal(R"({"response": 2})");
        QVERIFY(logind && portal);
        LinuxPower power = makePower();
        SleepService sleep(power);
        LogReader log;

        sleep.setPreventSystemSleep(true);
        sleep.setPreventLidSleep(true);
        QCOMPARE(sleep.systemSleepStatus().state, State::pending);
        QTRY_VERIFY(sleep.systemInhibitorID() != 0 && sleep.lidInhibitorID() != 0);
        QVERIFY(waitForInhibitorCount(2));
        QVERIFY(logindInhibitors().contains(QStringList{"idle", "Stayvane", reason, "block"}));
        QVERIFY(logindInhibitors().contains(QStringList{"handle-lid-switch", "Stayvane", reason, "block"}));
        // Without gnome-session, and with the portal refusing, the logind lock holds alone.
        QVERIFY(log.lines().contains(
            QString("[INFO] System sleep prevention enabled (id=%1)").arg(sleep.systemInhibitorID())));

        sleep.setPreventLidSleep(false);
        QVERIFY(waitForInhibitorCount(1));
        sleep.setPreventSystemSleep(false);
        QVERIFY(waitForInhibitorCount(0));
    }

    // Where gnome-session runs it takes both, each with the idle flag: never the suspend flag
    // (gnome-session makes it a logind sleep lock) nor the logout flag; no portal, no
    // ScreenSaver call.
    void gnomeSessionIsAskedDirectly()
    {
        auto session = startGnomeSession();
        auto portal = startPortal();
        auto screenSaver = startScreenSaver();
        auto logind = startLogind();
        QVERIFY(session && portal && screenSaver && logind);
        LinuxPower power = makePower();
        SleepService sleep(power);

        sleep.setPreventDisplaySleep(true);
        sleep.setPreventSystemSleep(true);
        QTRY_VERIFY(!sleep.isWaitingForAnswers());
        QVERIFY(sleep.displayInhibitorID() != 0 && sleep.systemInhibitorID() != 0);
        QTRY_COMPARE(gnomeInhibitors(*session),
                     (QStringList{"org.stayvane.Stayvane flags=8", "org.stayvane.Stayvane flags=8"}));
        QVERIFY(waitForInhibitorCount(1));
        QCOMPARE(logindInhibitors().first().first(), "idle");
        QCOMPARE(sleep.displaySleepStatus().detail, "gnome-session");
        QCOMPARE(portalList(*portal, "Requests"), QStringList());
        QVERIFY(screenSaver->methodCalls("Inhibit").isEmpty());

        sleep.allowSleep();
        QTRY_VERIFY(gnomeInhibitors(*session).isEmpty());
        QVERIFY(waitForInhibitorCount(0));
    }

    // What holds off the desktop's own idle suspend: the portal's suspend flag only where
    // gnome-session does not run (GNOME's portal would hand it on to gnome-session). Without
    // logind the answer comes once every way has answered.
    void systemSleepAsksTheDesktop_data()
    {
        QTest::addColumn<QString>("sessionParameters"); // empty: no gnome-session
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("gnomeInhibitor");
        QTest::addColumn<QStringList>("portalFlags");
        QTest::newRow("gnome-session runs")
            << "{}" << State::held << "org.stayvane.Stayvane flags=8" << QStringList();
        QTest::newRow("gnome-session refuses")
            << R"({"refuse": "no"})" << State::refused << QString() << QStringList();
        QTest::newRow("no gnome-session") << QString() << State::held << QString() << QStringList{"flags=4"};
    }
    void systemSleepAsksTheDesktop()
    {
        QFETCH(QString, sessionParameters);
        QFETCH(State, state);
        QFETCH(QString, gnomeInhibitor);
        QFETCH(QStringList, portalFlags);
        auto portal = startPortal(R"({"response": 0})");
        auto session = sessionParameters.isEmpty() ? nullptr : startGnomeSession(sessionParameters);
        QVERIFY(portal && (session || sessionParameters.isEmpty()));
        LinuxPower power = makePower();
        SleepService sleep(power);

        sleep.setPreventSystemSleep(true);
        QTRY_VERIFY(!sleep.isWaitingForAnswers());
        QCOMPARE(sleep.systemSleepStatus().state, state);
        if (session)
            QCOMPARE(gnomeInhibitors(*session),
                     gnomeInhibitor.isEmpty() ? QStringList() : QStringList{gnomeInhibitor});
        QStringList flags;
        for (const QString& request : portalList(*portal, "Requests"))
            flags << request.section(' ', 0, 0);
        QCOMPARE(flags, portalFlags);
    }

    // org.freedesktop.ScreenSaver is asked before the portal: KDE's portal keeps only the
    // system awake for an idle inhibition.
    void screenSaverComesBeforeThePortal()
    {
        auto portal = startPortal(R"({"response": 0})");
        auto screenSaver = startScreenSaver();
        QVERIFY(portal && screenSaver);
        LinuxPower power = makePower();
        SleepService sleep(power);

        sleep.setPreventDisplaySleep(true);
        QTRY_COMPARE(sleep.displaySleepStatus().state, State::held);
        QCOMPARE(sleep.displaySleepStatus().detail, "org.freedesktop.ScreenSaver");
        QCOMPARE(screenSaver->methodCalls("Inhibit").size(), 1);
        QCOMPARE(portalList(*portal, "Requests"), QStringList());

        sleep.setPreventDisplaySleep(false);
        QTRY_COMPARE(screenSaver->methodCalls("UnInhibit").size(), 1);
    }

    // Without ScreenSaver the portal holds only when its Response says 0; a refusal or a
    // reply of the wrong type falls back to the X server.
    void portalResponseDecides_data()
    {
        QTest::addColumn<QString>("portalParameters");
        QTest::addColumn<QString>("heldBy");
        QTest::addColumn<QString>("errorLine");
        // Xvfb: the X screen saver is suspended (it has no DPMS to switch off).
        const QString x11 = "X11 screen saver and DPMS";
        QTest::newRow("granted") << R"({"response": 0})"
                                 << "desktop portal" << QString();
        QTest::newRow("refused: X11") << R"({"response": 2})" << x11 << QString();
        QTest::newRow("wrong reply type: X11")
            << R"({"reply_type": "s"})" << x11
            << "[ERROR] The desktop portal answered Inhibit with type \"s\" instead of \"o\"";
    }
    void portalResponseDecides()
    {
        QFETCH(QString, portalParameters);
        QFETCH(QString, heldBy);
        QFETCH(QString, errorLine);
        auto portal = startPortal(portalParameters);
        QVERIFY(portal);
        LinuxPower power = makePower();
        SleepService sleep(power);
        LogReader log;

        sleep.setPreventDisplaySleep(true);
        QCOMPARE(sleep.displaySleepStatus().state, State::pending);
        QTRY_COMPARE(sleep.displaySleepStatus().state, State::held);
        QCOMPARE(sleep.displaySleepStatus().detail, heldBy);
        const QStringList requests = portalList(*portal, "Requests");
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().startsWith("flags=8 token=stayvane"));
        QCOMPARE(portalList(*portal, "Held").size(), heldBy == "desktop portal" ? 1 : 0);
        const QStringList errors = log.lines().filter("[ERROR]");
        QCOMPARE(errors, errorLine.isEmpty() ? QStringList() : QStringList{errorLine});

        sleep.setPreventDisplaySleep(false);
        QTRY_VERIFY(portalList(*portal, "Held").isEmpty());
    }

    // Released before the portal answered: the request is closed at its predictable path
    // (also when the reply itself comes late), and nothing else is asked.
    void unansweredRequestsAreClosed_data()
    {
        QTest::addColumn<QString>("portalParameters");
        QTest::newRow("response after release") << R"({"response_ms": 1500})";
        QTest::newRow("reply after release") << R"({"reply_ms": 1500})";
        QTest::newRow("never answers") << R"({"never": true})";
    }
    void unansweredRequestsAreClosed()
    {
        QFETCH(QString, portalParameters);
        auto portal = startPortal(portalParameters);
        QVERIFY(portal);
        LinuxPower power = makePower();
        SleepService sleep(power);

        sleep.setPreventDisplaySleep(true);
        QTRY_COMPARE(portalList(*portal, "Requests").size(), 1);
        const QString token = portalList(*portal, "Requests").first().section("token=", 1);
        sleep.setPreventDisplaySleep(false);
        QCOMPARE(sleep.displaySleepStatus().state, State::off);

        QTRY_VERIFY_WITH_TIMEOUT(!portalList(*portal, "Closed").filter("/" + token).isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(portalList(*portal, "Held").isEmpty(), 5000);
        // The later answer is the marker: once it is in, nothing else was taken instead.
        QCOMPARE(sleep.displaySleepStatus().state, State::off);
        QCOMPARE(sleep.displayInhibitorID(), 0u);
    }

    // A service that takes 3 s: pending meanwhile, the event loop runs on, then held.
    void slowServiceIsPendingThenHeld()
    {
        auto session = startGnomeSession(R"({"reply_ms": 3000})");
        QVERIFY(session);
        LinuxPower power = makePower();
        SleepService sleep(power);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++ticks;
            if (sleep.displaySleepStatus().state == State::pending)
                QCOMPARE(sleep.unheldInhibitors(),
                         QStringList{"Display sleep prevention pending: waiting for the desktop to answer"});
        });
        ticker.start(100);

        sleep.setPreventDisplaySleep(true);
        QCOMPARE(sleep.displaySleepStatus().state, State::pending);
        QTRY_VERIFY_WITH_TIMEOUT(sleep.displaySleepStatus().state != State::pending, 10000);
        QCOMPARE(sleep.displaySleepStatus().state, State::held);
        QCOMPARE(sleep.displaySleepStatus().detail, "gnome-session");
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QCOMPARE(gnomeInhibitors(*session), QStringList{"org.stayvane.Stayvane flags=8"});
    }

    // Nothing to hold with: refused with every service's answer, promptly; the service
    // appearing later takes it. A portal without Inhibit stands in for none, so that the
    // bus does not start an installed xdg-desktop-portal.
    void missingServicesAreRefusedThenRetried()
    {
        auto portal =
            DBusMock::startObject("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings");
        QVERIFY(portal);
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        const auto restoreDisplay = qScopeGuard([&] { qputenv("DISPLAY", display); });
        LinuxPower power = makePower();
        SleepService sleep(power);
        LogReader log;

        sleep.preventSleep();
        QTRY_VERIFY(!sleep.isWaitingForAnswers());
        const QStringList answers = sleep.displaySleepStatus().detail.split("; ");
        QCOMPARE(answers.size(), 4);
        QCOMPARE(answers[0], "gnome-session: not running");
        QCOMPARE(answers[1], "org.freedesktop.ScreenSaver: not running");
        QVERIFY2(answers[2].startsWith("desktop portal: ") && answers[2].size() > 16, qPrintable(answers[2]));
        QCOMPARE(answers[3], "X11: no X server in this session");
        // A service's name seen late on the bus asks it once more; each answer is a refusal.
        QTRY_COMPARE(sleep.displaySleepStatus().state, State::refused);
        QTRY_COMPARE(sleep.systemSleepStatus().state, State::refused);
        QTRY_COMPARE(sleep.lidSleepStatus().detail, "logind: not running");
        const QStringList lines = log.lines();
        QVERIFY(lines.contains("[ERROR] Display sleep assertion failed: -2 (" +
                               sleep.displaySleepStatus().detail + ")"));
        QCOMPARE(lines.filter("Display sleep").size(), 1);
        QCOMPARE(lines.filter("System sleep assertion failed: -2").size(), 1);
        QTRY_VERIFY(log.lines().contains("[DEBUG] Simulating user activity returned -2"));

        auto screenSaver = startScreenSaver();
        QVERIFY(screenSaver);
        QTRY_COMPARE(sleep.displaySleepStatus().state, State::held);
        QCOMPARE(sleep.displaySleepStatus().detail, "org.freedesktop.ScreenSaver");
        QCOMPARE(sleep.systemSleepStatus().state, State::refused);
    }

    // GNOME has no SimulateUserActivity: while gnome-session's idle inhibitor holds, a
    // declaration asks nothing. A ScreenSaver service that lacks the call is asked once, and
    // again only once a ScreenSaver service (re)appears on the bus.
    void userActivityAsksOnlyWhereItIsAnswered()
    {
        auto session = startGnomeSession();
        auto screenSaver = startScreenSaver();
        QVERIFY(session && screenSaver);
        LinuxPower power = makePower();
        SleepService sleep(power);
        const auto declare = [&power] {
            std::optional<int> status;
            power.declareUserActivity("Stayvane simulated user activity",
                                      [&status](int answer) { status = answer; });
            return QTest::qWaitFor([&status] { return status.has_value(); }, 30000) ? *status : 1;
        };
        const auto simulated = [](const DBusMock& mock) {
            return mock.methodCalls("SimulateUserActivity").size();
        };

        sleep.setPreventDisplaySleep(true);
        QTRY_COMPARE(sleep.displaySleepStatus().state, State::held);
        QCOMPARE(sleep.displaySleepStatus().detail, "gnome-session");
        QCOMPARE(declare(), 0);
        QCOMPARE(simulated(*screenSaver), 0);

        sleep.setPreventDisplaySleep(false);
        QTRY_VERIFY(gnomeInhibitors(*session).isEmpty());
        QCOMPARE(declare(), 0);
        QCOMPARE(simulated(*screenSaver), 1);

        screenSaver.reset();
        auto without = DBusMock::startObject("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                             screenSaverInterface);
        QVERIFY(without);
        QCOMPARE(declare(), -ENOENT);
        without->addMethod(screenSaverInterface, "SimulateUserActivity", "", "", "");
        QCOMPARE(declare(), -ENOENT);
        QCOMPARE(simulated(*without), 0);

        without.reset();
        screenSaver = startScreenSaver();
        QVERIFY(screenSaver);
        // Asked again once the bus has said that it is back.
        QVERIFY(QTest::qWaitFor([&declare] { return declare() == 0; }, 10000));
        QCOMPARE(simulated(*screenSaver), 1);
    }

    // After a resume, what gnome-session no longer lists is taken again, and only that: of
    // two inhibitors with the same reason, one was dropped while the machine slept.
    void gnomeSessionInhibitorsComeBackAfterResume()
    {
        auto session = startGnomeSession();
        auto logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        QVERIFY(session && logind);
        LinuxPower power = makePower();
        SleepService sleep(power);
        sleep.setPreventDisplaySleep(true);
        sleep.setPreventSystemSleep(true);
        QTRY_COMPARE(gnomeInhibitors(*session).size(), 2);
        LogReader log;

        session->call("org.gnome.SessionManager", "Uninhibit", {1u});
        QCOMPARE(gnomeInhibitors(*session).size(), 1);
        resume(*logind);
        const QString line = "[INFO] resumed: gnome-session inhibitor taken again";
        QTRY_VERIFY(log.lines().contains(line));
        // Asked after the answers to what the resume sent: the one still listed stayed as it was.
        QCOMPARE(gnomeInhibitors(*session),
                 (QStringList{"org.stayvane.Stayvane flags=8", "org.stayvane.Stayvane flags=8"}));
        QCOMPARE(log.lines().filter("resumed").size(), 1);
        QCOMPARE(sleep.displaySleepStatus().state, State::held);

        sleep.allowSleep();
        QTRY_VERIFY(gnomeInhibitors(*session).isEmpty());
    }

    // On KDE, PowerDevil's list shows what ScreenSaver handed on: one it lacks after a
    // resume is asked for again.
    void screenSaverInhibitorUnlistedByPowerDevilIsTakenAgain()
    {
        auto screenSaver = startScreenSaver();
        auto agent = DBusMock::startTemplate(QStringLiteral(POLICY_AGENT_TEMPLATE),
                                             "org.kde.Solid.PowerManagement.PolicyAgent", {"{}"});
        auto logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        QVERIFY(screenSaver && agent && logind);
        LinuxPower power = makePower();
        SleepService sleep(power);
        sleep.setPreventDisplaySleep(true);
        QTRY_COMPARE(sleep.displaySleepStatus().state, State::held);
        QCOMPARE(screenSaver->methodCalls("Inhibit").size(), 1);
        LogReader log;

        resume(*logind);
        QTRY_VERIFY(
            log.lines().contains("[INFO] resumed: org.freedesktop.ScreenSaver inhibitor taken again"));
        QCOMPARE(screenSaver->methodCalls("Inhibit").size(), 2);
        QCOMPARE(sleep.displaySleepStatus().state, State::held);
        // Released, it gives back both cookies: the old one may have held after all.
        sleep.setPreventDisplaySleep(false);
        QTRY_COMPARE(screenSaver->methodCalls("UnInhibit").size(), 2);
    }

    void inhibitorDiesWithTheProcess()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME") + "/stayvane/settings.json";
        QDir().mkpath(QFileInfo(settings).absolutePath());
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"autoActivateOnLaunch": true, "virtualDisplayOnActivation": true})");
        file.close();
        LogReader log;

        QProcess first;
        first.start(qEnvironmentVariable("STAYVANE_BINARY"), {});
        QVERIFY(first.waitForStarted());
        // Idle sleep, and one lid switch lock for "Prevent Lid Sleep" and the virtual display.
        QVERIFY(waitForInhibitorCount(2, 10000));
        QVERIFY(
            logindInhibitors().contains(QStringList{"handle-lid-switch", "Stayvane", userReason, "block"}));
        QVERIFY(logindInhibitors().contains(QStringList{"idle", "Stayvane", userReason, "block"}));
        QTRY_VERIFY(log.lines().contains("[INFO] Activated: 1920x1080 @ 60Hz"));
        QVERIFY(log.lines().contains("[INFO] Stayvane initialized (mode=manual)"));

        // A second start in the same session leaves the first alone.
        QProcess second;
        second.start(qEnvironmentVariable("STAYVANE_BINARY"), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardOutput().contains("already running"));
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(logindInhibitors().size(), 2);

        ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(5000));
        QVERIFY(waitForInhibitorCount(0));
    }
};

QTEST_GUILESS_MAIN(LinuxPowerTest)
#include "test_linux_power.moc"
