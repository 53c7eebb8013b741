// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "FakeApp.h"
#include "FakePlatform.h"
#include "Logind.h"
#include "Named.h"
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

constexpr int waitMs = 15000;

// Our locks of one kind: "idle", or "handle-lid-switch" (one lock whoever needs it).
QStringList lockNames(const QString& kind)
{
    QStringList names;
    for (const QStringList& inhibitor : logindInhibitors())
        if (inhibitor.value(1) == "Stayvane" && inhibitor.value(0) == kind)
            names << inhibitor.value(2);
    return names;
}

bool waitForLocks(const QString& kind, const QStringList& names)
{
    return QTest::qWaitFor([&] { return lockNames(kind) == names; }, waitMs);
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
        auto logind = startLogind();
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
        FakeApp app(m_dir.filePath("settings.json"));
        FakePlatform& fake = app.fake;
        fake.platform.power =
            std::make_unique<LinuxPower>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        fake.platform.lid = std::make_unique<LinuxLid>(QDBusConnection::systemBus());
        AppState& state = app.start();
        ControlService control(state);
        AwakeTabView view(state);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        SleepService& sleep = state.sleepService();

        if (path == "switch")
            QTest::mouseClick(&named<CompactToggleStyle>(view, "masterSwitch"), Qt::LeftButton);
        else if (path == "hotkey")
            fake.keys->pressGlobal(HotkeyService::defaultKeyCode, HotkeyService::defaultModifiers);
        else if (path == "control")
            control.Activate();
        else
            upower->callAt(
                "/org/freedesktop/UPower", "org.freedesktop.DBus.Properties", "Set",
                {"org.freedesktop.UPower", "LidIsClosed", QVariant::fromValue(QDBusVariant(true))});

        QVERIFY(QTest::qWaitFor([&] { return state.reasons().isActive(); }, waitMs));
        QFETCH(QString, reason);
        QVERIFY(waitForLocks("idle", {reason}));
        QVERIFY(waitForLocks("handle-lid-switch", {reason}));
        QTRY_VERIFY(!sleep.isWaitingForAnswers());
        QCOMPARE(sleep.unheldInhibitors(), QStringList());
        QCOMPARE(screenSaver->methodCalls("Inhibit").size(), 1);

        // Without "Prevent Lid Sleep" the lid is the system's again, except that automatic
        // mode keeps the lock (under its own name); the rest holds.
        const QStringList automatic =
            path == "lid" ? QStringList{"Stayvane: follows the lid in automatic mode"} : QStringList();
        QTRY_VERIFY(named<OptionRow>(view, "lidSleepRow").toggle().isOn());
        QTest::mouseClick(&named<OptionRow>(view, "lidSleepRow").toggle(), Qt::LeftButton);
        QVERIFY(!sleep.preventLidSleep());
        QVERIFY(waitForLocks("handle-lid-switch", automatic));
        QCOMPARE(lockNames("idle"), QStringList{reason});
        QVERIFY(state.reasons().isActive());

        state.deactivate();
        QVERIFY(waitForLocks("idle", {}));
        QCOMPARE(lockNames("handle-lid-switch"), automatic);
    }
};

QTEST_MAIN(ActivationInhibitorsTest)
#include "test_activation_inhibitors.moc"
