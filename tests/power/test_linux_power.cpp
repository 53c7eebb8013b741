// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "Logind.h"
#include "platform/power/LinuxPower.h"
#include "services/SleepService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <csignal>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const QString reason = QStringLiteral("Stayvane preventing sleep for clamshell mode");
const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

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

bool waitForCalls(const DBusMock& mock, const QString& method, qsizetype count)
{
    for (int i = 0; i < 100 && mock.methodCalls(method).size() < count; ++i)
        QTest::qWait(30);
    return mock.methodCalls(method).size() == count;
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
    void systemSleepIsALogindIdleInhibitor()
    {
        auto logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        QVERIFY(logind);
        LinuxPower power = makePower();
        SleepService sleep(power);

        sleep.setPreventSystemSleep(true);
        QVERIFY(sleep.systemAssertionID() != 0);
        QCOMPARE(logindInhibitors(), (QList<QStringList>{{"idle", "Stayvane", reason, "block"}}));

        sleep.setPreventSystemSleep(false);
        QVERIFY(waitForInhibitorCount(0));
    }

    void displaySleepAndActivityUseTheScreenSaver()
    {
        auto screenSaver = startScreenSaver();
        QVERIFY(screenSaver);
        LinuxPower power = makePower();
        SleepService sleep(power);
        LogReader log;

        sleep.setPreventDisplaySleep(true);
        sleep.setPreventScreenSaver(true);
        QCOMPARE(screenSaver->methodCalls("Inhibit"), (QList<QVariantList>{{"Stayvane", reason}}));
        QCOMPARE(screenSaver->methodCalls("SimulateUserActivity").size(), 1);

        sleep.allowSleep();
        QVERIFY(waitForCalls(*screenSaver, "UnInhibit", 1));
        QCOMPARE(screenSaver->methodCalls("UnInhibit").first(), QVariantList{4242u});
        for (const QString& line : log.lines())
            QVERIFY2(!line.startsWith("[ERROR]") && !line.startsWith("[DEBUG]"), qPrintable(line));
    }

    void desktopPortalIsPreferredWhereItRuns()
    {
        const QString inhibit = "org.freedesktop.portal.Inhibit";
        auto portal = DBusMock::startObject("org.freedesktop.portal.Desktop",
                                            "/org/freedesktop/portal/desktop", inhibit);
        QVERIFY(portal);
        portal->addMethod(inhibit, "Inhibit", "sua{sv}", "o",
                          "ret = dbus.ObjectPath('/org/freedesktop/portal/desktop/request/1_1/t')");
        auto screenSaver = startScreenSaver();
        auto logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        QVERIFY(screenSaver && logind);
        LinuxPower power = makePower();
        SleepService sleep(power);

        sleep.setPreventDisplaySleep(true);
        sleep.setPreventSystemSleep(true);
        const auto calls = portal->methodCalls("Inhibit");
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].value(1).toUInt(), 8u); // idle
        QCOMPARE(calls[1].value(1).toUInt(), 4u); // suspend, alongside logind
        QVERIFY(screenSaver->methodCalls("Inhibit").isEmpty());
        QCOMPARE(logindInhibitors().size(), 1);
    }

    void missingServicesAreFailuresNotHangs()
    {
        // No X server either, so nothing is left to fall back on.
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        const auto restoreDisplay = qScopeGuard([&] { qputenv("DISPLAY", display); });
        LinuxPower power = makePower();
        SleepService sleep(power);
        LogReader log;
        QElapsedTimer elapsed;
        elapsed.start();

        sleep.preventSleep();
        QCOMPARE(sleep.systemAssertionID(), 0u);
        QCOMPARE(sleep.displayAssertionID(), 0u);
        const QStringList lines = log.lines();
        QVERIFY(lines.contains("[ERROR] Display sleep assertion failed: -2"));
        QVERIFY(lines.contains("[ERROR] System sleep assertion failed: -2"));
        QVERIFY(lines.contains("[DEBUG] IOPMAssertionDeclareUserActivity returned -2"));
        QVERIFY(lines.contains("[INFO] User activity simulation started (30s interval)"));
        QVERIFY(elapsed.elapsed() < 1000);
    }

    void hungServiceTimesOutWithinTheBound()
    {
        const QString manager = "org.freedesktop.login1.Manager";
        auto hung = DBusMock::startObject("org.freedesktop.login1", "/org/freedesktop/login1", manager);
        QVERIFY(hung);
        hung->addMethod(manager, "Inhibit", "ssss", "h", "import time; time.sleep(4)");
        LinuxPower power = makePower();
        SleepService sleep(power);
        LogReader log;

        bool probeFired = false;
        QTimer::singleShot(0, this, [&] { probeFired = true; });
        QElapsedTimer elapsed;
        elapsed.start();
        sleep.setPreventSystemSleep(true);
        const qint64 took = elapsed.elapsed();
        qInfo("hung logind: call returned after %lld ms", took);
        QVERIFY(took >= 900 && took < 1500);
        QCOMPARE(log.lines().last(), "[ERROR] System sleep assertion failed: -110");
        // The event loop runs on at once: the probe queued before the call fires now.
        QTRY_VERIFY(probeFired);

        // A service that just timed out is not waited for again right away.
        sleep.setPreventSystemSleep(false);
        elapsed.restart();
        sleep.setPreventSystemSleep(true);
        QVERIFY2(elapsed.elapsed() < 500, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(log.lines().last(), "[ERROR] System sleep assertion failed: -110");
    }

    void inhibitorDiesWithTheProcess()
    {
        auto logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        QVERIFY(logind);
        const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME") + "/stayvane/settings.json";
        QDir().mkpath(QFileInfo(settings).absolutePath());
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"autoActivateOnLaunch": true})");
        file.close();
        LogReader log;

        QProcess first;
        first.start(qEnvironmentVariable("STAYVANE_BINARY"), {});
        QVERIFY(first.waitForStarted());
        // Idle sleep, and the lid switch for the virtual display.
        QVERIFY(waitForInhibitorCount(2, 10000));
        QVERIFY(logindInhibitors().contains(QStringList{"idle", "Stayvane", reason, "block"}));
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
