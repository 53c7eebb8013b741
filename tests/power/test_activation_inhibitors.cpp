// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "FakePlatform.h"
#include "Logind.h"
#include "app/ControlService.h"
#include "core/AppState.h"
#include "platform/lid/LinuxLid.h"
#include "platform/power/LinuxPower.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/HotkeyService.h"
#include "services/SleepService.h"
#include "views/AwakeTabView.h"
#include "views/CompactToggleStyle.h"
#include "views/OptionRow.h"

#include <QDBusVariant>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Runs the app's state object, control service and awake tab against mocked D-Bus services, and
// judges the result by the inhibitors the mocked logind lists. One data-driven test takes a
// different activation route per row, then follows a shared path: check the locks, switch lid
// prevention off in the view, deactivate. Lock changes reach logind asynchronously, so checks
// after a change poll for up to this many milliseconds (15 s) before any count is read directly.
constexpr int waitMs = 15000;

// Our locks of one kind; "lid sleep" is the lock of "Prevent Lid Sleep" alone (automatic
// mode and a virtual display take lid-switch locks of their own, with other reasons: the
// sleep service's are named "Stayvane: " and what keeps the machine awake).
qsizetype countLocks(const QString& kind)
{
    qsizetype count = 0;
    for (const QStringList& inhibitor : logindInhibitors()) {
        // The fields are what, who, reason and mode. value() yields an empty string for a missing
        // field, so a short row simply fails to match.
        if (inhibitor.value(1) != "Stayvane")
            continue;
        // Any kind other than "idle" is counted as lid sleep. A row of "handle-lid-switch",
        // "Stayvane", "Stayvane: The lid is closed" adds 1; a reason without that prefix adds 0.
        if (kind == "idle")
            count += inhibitor.value(0) == "idle" ? 1 : 0;
        else
            count += inhibitor.value(0) == "handle-lid-switch" && inhibitor.value(2).startsWith("Stayvane: ")
                         ? 1
                         : 0;
    }
    return count;
}

// Polls for an exact count while events keep running, so pending D-Bus replies can arrive. Waiting
// for 0 succeeds at once if nothing is listed yet, so it proves a release only after the lock was
// seen.
bool waitForLocks(const QString& kind, qsizetype count)
{
    return QTest::qWaitFor([&] { return countLocks(kind) == count; }, waitMs);
}

} // namespace

// Every way of activating holds the same locks from logind: idle sleep, and the lid switch
// while "Prevent Lid Sleep" is on.
class ActivationInhibitorsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void everyActivationPathHoldsTheLocks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        const QString byUser = "Stayvane: kept awake by the user";
        QTest::newRow("master switch") << "switch" << byUser;
        QTest::newRow("hotkey toggle") << "hotkey" << byUser;
        QTest::newRow("command line / D-Bus Activate") << "control" << byUser;
        QTest::newRow("lid closed in automatic mode") << "lid"
                                                      << "Stayvane: The lid is closed";
    }
    void everyActivationPathHoldsTheLocks()
    {
        QFETCH(QString, path);
        auto logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        auto upower =
            DBusMock::startTemplate("upower", "org.freedesktop.UPower", {R"({"LidIsClosed": false})"});
        // Display sleep goes to the ScreenSaver; a portal without Inhibit keeps the bus
        // from starting an installed one.
        auto screenSaver = DBusMock::startObject(
            "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver");
        auto portal =
            DBusMock::startObject("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings");
        QVERIFY(logind && upower && screenSaver && portal);
        screenSaver->addMethod("org.freedesktop.ScreenSaver", "Inhibit", "ss", "u", "ret = 7");
        screenSaver->addMethod("org.freedesktop.ScreenSaver", "UnInhibit", "u", "", "");

        QFile settings(m_dir.filePath("settings.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(path == "lid"      ? R"({"operationMode":"auto"})"
                       : path == "hotkey" ? R"({"hotkeyEnabled":true})"
                                          : "{}");
        settings.close();
        FakePlatform fake;
        fake.platform.power =
            std::make_unique<LinuxPower>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        fake.platform.lid = std::make_unique<LinuxLid>(QDBusConnection::systemBus());
        JsonSettingsStore store(m_dir.filePath("settings.json"));
        AppState state(fake.platform, store);
        ControlService control(state);
        AwakeTabView view(state);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        SleepService& sleep = state.sleepService();

        if (path == "switch")
            QTest::mouseClick(&view.masterSwitch(), Qt::LeftButton);
        else if (path == "hotkey")
            fake.keys->pressGlobal(HotkeyService::defaultKeyCode, HotkeyService::defaultModifiers);
        else if (path == "control")
            control.Activate();
        else
            upower->callAt(
                "/org/freedesktop/UPower", "org.freedesktop.DBus.Properties", "Set",
                {"org.freedesktop.UPower", "LidIsClosed", QVariant::fromValue(QDBusVariant(true))});

        QVERIFY(QTest::qWaitFor([&] { return state.reasons().isActive(); }, waitMs));
        QVERIFY(waitForLocks("idle", 1));
        QVERIFY(waitForLocks("lid sleep", 1));
        QFETCH(QString, reason);
        QVERIFY(logindInhibitors().contains(QStringList{"idle", "Stayvane", reason, "block"}));
        QTRY_VERIFY(!sleep.isWaitingForAnswers());
        QCOMPARE(sleep.unheldInhibitors(), QStringList());
        QCOMPARE(screenSaver->methodCalls("Inhibit").size(), 1);

        // Without "Prevent Lid Sleep" the lid is the system's again; the rest holds.
        QTRY_VERIFY(view.lidSleepRow().toggle().isOn());
        QTest::mouseClick(&view.lidSleepRow().toggle(), Qt::LeftButton);
        QVERIFY(!sleep.preventLidSleep());
        QVERIFY(waitForLocks("lid sleep", 0));
        QCOMPARE(countLocks("idle"), 1);
        QVERIFY(state.reasons().isActive());

        state.deactivate();
        QVERIFY(waitForLocks("idle", 0));
        QCOMPARE(countLocks("lid sleep"), 0);
    }
};

QTEST_MAIN(ActivationInhibitorsTest)
#include "test_activation_inhibitors.moc"
