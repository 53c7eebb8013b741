// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "EventLoop.h"
#include "FakeApp.h"
#include "FakePlatform.h"
#include "LogReader.h"
#include "Logind.h"
#include "Xrandr.h"
#include "core/AppState.h"
#include "platform/Platform.h"
#include "platform/display/RandrDisplay.h"
#include "platform/lid/LinuxLid.h"
#include "platform/notify/LinuxNotify.h"
#include "platform/power/LinuxPower.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/LidMonitor.h"
#include "services/SleepService.h"

#include <QDBusVariant>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Generous: the machine may be busy with other tests.
constexpr int waitMs = 15000;

const QString lidSwitch = QStringLiteral("handle-lid-switch");
const QString idle = QStringLiteral("idle");

// The real lid, power, display and notification backends on the private bus and X
// server; fakes for the other areas.
struct LidAndPowerApp : FakeApp
{
    explicit LidAndPowerApp(const QString& settingsPath) : FakeApp(settingsPath)
    {
        fake.platform.power =
            std::make_unique<LinuxPower>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        fake.platform.lid = std::make_unique<LinuxLid>(QDBusConnection::systemBus());
        fake.platform.display = std::make_unique<RandrDisplay>(QDBusConnection::systemBus());
        fake.platform.notify = std::make_unique<LinuxNotify>(QDBusConnection::sessionBus(),
                                                             QStringLiteral("Stayvane"), QString());
    }
};

// Our locks of one kind; for the lid switch only the one automatic mode takes (a
// virtual display takes one of its own).
qsizetype countInhibitors(const QString& what)
{
    qsizetype count = 0;
    for (const QStringList& inhibitor : logindInhibitors()) {
        const bool ours = inhibitor.value(0) == what && inhibitor.value(1) == "Stayvane" &&
                          (what != lidSwitch || inhibitor.value(2).contains("automatic mode"));
        count += ours ? 1 : 0;
    }
    return count;
}

QStringList notificationTitles(const DBusMock& daemon)
{
    QStringList titles;
    for (const QVariantList& call : daemon.methodCalls("Notify"))
        titles << call.value(3).toString();
    return titles;
}

const QString virtualMonitor = QStringLiteral("Stayvane Virtual Display");

bool hasVirtualMonitor()
{
    return xrandrMonitors().filter(virtualMonitor).size() == 1;
}

// The marker for "nothing happened": the monitor has passed on `count` lid values and
// AppState has handled them, a queued call later.
bool waitForLidValues(QSignalSpy& values, qsizetype count)
{
    return QTest::qWaitFor([&] { return values.size() == count; }, waitMs) && test::waitForEventLoopTurns();
}

bool waitForInhibitors(const QString& what, qsizetype count)
{
    return QTest::qWaitFor([&] { return countInhibitors(what) == count; }, waitMs);
}

} // namespace

class AutomaticModeTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DBusMock> m_upower;
    std::unique_ptr<DBusMock> m_logind;
    std::unique_ptr<DBusMock> m_notifications;

    void setLid(bool closed)
    {
        m_upower->callAt(
            "/org/freedesktop/UPower", "org.freedesktop.DBus.Properties", "Set",
            {"org.freedesktop.UPower", "LidIsClosed", QVariant::fromValue(QDBusVariant(closed))});
    }

    void storeMode(const char* mode)
    {
        QFile file(m_dir.filePath("settings.json"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("{\"operationMode\":\"") + mode + "\"}");
    }

private Q_SLOTS:
    void init()
    {
        m_logind = startLogind();
        m_upower = DBusMock::startTemplate("upower", "org.freedesktop.UPower", {"{\"LidIsClosed\": false}"});
        m_notifications = DBusMock::startTemplate("notification_daemon", "org.freedesktop.Notifications");
        QVERIFY(m_logind && m_upower && m_notifications);
    }

    void cleanup()
    {
        m_notifications.reset();
        m_upower.reset();
        m_logind.reset();
    }

    void lidDrivesActivationInAutomaticMode()
    {
        storeMode("auto");
        LidAndPowerApp app(m_dir.filePath("settings.json"));
        LogReader log;
        AppState& state = app.start();
        QSignalSpy lidValues(&state.lidMonitor(), &LidMonitor::lidStatePublished);
        QVERIFY(waitForInhibitors(lidSwitch, 1));
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(!state.reasons().isActive());

        // Without "Add when keeping awake" the lid adds no display, and as an automatic row
        // it is quiet.
        setLid(true);
        QVERIFY(QTest::qWaitFor([&] { return state.reasons().isActive(); }, waitMs));
        QVERIFY(waitForInhibitors(idle, 1));
        QVERIFY(!hasVirtualMonitor());
        QVERIFY(log.contains("[INFO] Auto mode: lid closed, activating..."));
        QVERIFY(log.contains("[INFO] Activated without a virtual display"));
        QVERIFY(QTest::qWaitFor([&] { return !state.sleepService().isWaitingForAnswers(); }, waitMs));

        // A repeated "closed" changes nothing.
        log.reset();
        lidValues.clear();
        setLid(true);
        QVERIFY(waitForLidValues(lidValues, 1));
        QVERIFY(state.reasons().isActive());
        QVERIFY(log.lines().isEmpty());

        setLid(false);
        QVERIFY(QTest::qWaitFor([&] { return !state.reasons().isActive(); }, waitMs));
        QVERIFY(waitForInhibitors(idle, 0));
        QVERIFY(!hasVirtualMonitor());
        QVERIFY(log.contains("[INFO] Auto mode: lid opened, deactivating..."));
        QVERIFY(log.contains("[INFO] Deactivated"));
        QCOMPARE(countInhibitors(lidSwitch), 1);
        // The user's own activation is announced: the first notice the server gets.
        state.activate();
        QVERIFY(QTest::qWaitFor([&] { return !notificationTitles(*m_notifications).isEmpty(); }, waitMs));
        QCOMPARE(notificationTitles(*m_notifications), QStringList{"Stayvane Activated"});
        state.deactivate();

        // Leaving automatic mode gives the lid back to the system and ignores it.
        state.setTriggerEnabled(Trigger::lid, false);
        QVERIFY(waitForInhibitors(lidSwitch, 0));
        lidValues.clear();
        setLid(true);
        QVERIFY(waitForLidValues(lidValues, 1));
        QVERIFY(!state.reasons().isActive());
        state.setTriggerEnabled(Trigger::lid, true);
        QVERIFY(waitForInhibitors(lidSwitch, 1));
    }

    void manualModeIgnoresTheLid()
    {
        storeMode("manual");
        setLid(true); // closed already at start
        LidAndPowerApp app(m_dir.filePath("settings.json"));
        AppState& state = app.start();
        QVERIFY(QTest::qWaitFor([&] { return state.lidMonitor().isLidClosed(); }, waitMs));
        QSignalSpy lidValues(&state.lidMonitor(), &LidMonitor::lidStatePublished);
        setLid(false);
        setLid(true);
        QVERIFY(waitForLidValues(lidValues, 2));
        QVERIFY(!state.reasons().isActive());
        QCOMPARE(countInhibitors(lidSwitch), 0);
        QCOMPARE(countInhibitors(idle), 0);
    }

    void closedAtStartActivatesInAutomaticMode()
    {
        storeMode("auto");
        setLid(true);
        LidAndPowerApp app(m_dir.filePath("settings.json"));
        AppState& state = app.start();
        QVERIFY(!state.reasons().isActive());
        QVERIFY(QTest::qWaitFor([&] { return state.reasons().isActive(); }, waitMs));
    }
};

QTEST_GUILESS_MAIN(AutomaticModeTest)
#include "test_automatic_mode.moc"
