// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeApp.h"
#include "FakeKeys.h"
#include "FakePlatform.h"
#include "LogReader.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/HotkeyService.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

constexpr uint16_t keyC = 54;
constexpr uint16_t keyV = 55;
constexpr ModifierFlags command = modifierFlag::command;
constexpr ModifierFlags shift = modifierFlag::shift;
constexpr ModifierFlags option = modifierFlag::option;
constexpr ModifierFlags control = modifierFlag::control;
constexpr ModifierFlags capsLock = modifierFlag::capsLock;

const QString started = QStringLiteral("[INFO] Hotkey listening started (Super+Shift+C)");
const QString stopped = QStringLiteral("[INFO] Hotkey listening stopped");

} // namespace

class HotkeyServiceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void matchRule_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<int>("toggles");

        QTest::newRow("Super+Shift+C") << int(keyC) << uint(command | shift) << 1;
        QTest::newRow("Super+Shift+Alt+C") << int(keyC) << uint(command | shift | option) << 1;
        QTest::newRow("with Control and Caps Lock")
            << int(keyC) << uint(command | shift | control | capsLock) << 1;
        QTest::newRow("Super+C") << int(keyC) << uint(command) << 0;
        QTest::newRow("Shift+C") << int(keyC) << uint(shift) << 0;
        QTest::newRow("Super+Alt+C") << int(keyC) << uint(command | option) << 0;
        QTest::newRow("C") << int(keyC) << uint(0) << 0;
        QTest::newRow("Super+Shift+V") << int(keyV) << uint(command | shift) << 0;
    }

    // Both monitors apply the same rule, once per key press (repeats included).
    void matchRule()
    {
        QFETCH(int, keyCode);
        QFETCH(uint, flags);
        QFETCH(int, toggles);
        FakeKeys keys;
        HotkeyService service(keys);
        int count = 0;
        service.setOnToggle([&] { ++count; });
        service.start();

        keys.pressGlobal(keyCode, flags);
        QCOMPARE(count, toggles);
        keys.pressLocal(keyCode, flags);
        keys.pressLocal(keyCode, flags);
        QCOMPARE(count, 3 * toggles);
    }

    void startAndStop()
    {
        FakeKeys keys;
        LogReader log;
        auto service = std::make_unique<HotkeyService>(keys);
        keys.pressGlobal(keyC, command | shift); // no monitor, no callback: nothing
        QVERIFY(!service->globalMonitor() && !service->localMonitor());

        service->start();
        QCOMPARE(keys.wanted.keyCode, keyC);
        QCOMPARE(keys.wanted.modifierFlags, command | shift);
        QCOMPARE(service->globalMonitor(), std::optional<MonitorToken>(1));
        QCOMPARE(service->localMonitor(), std::optional<MonitorToken>(2));
        keys.pressGlobal(keyC, command | shift); // no callback set: nothing

        // A second start keeps the installed monitors.
        service->start();
        QCOMPARE(keys.globalMonitors.size(), 1u);
        QCOMPARE(keys.localMonitors.size(), 1u);

        service->stop();
        service->stop();
        QVERIFY(!service->globalMonitor() && !service->localMonitor());
        QCOMPARE(keys.removed, (std::vector<MonitorToken>{1, 2}));
        QCOMPARE(log.lines(), (QStringList{started, started, stopped, stopped}));

        // A monitor that could not be installed stays empty; the next start tries it again.
        keys.globalFails = true;
        service->start();
        QVERIFY(!service->globalMonitor());
        QVERIFY(service->localMonitor());
        keys.globalFails = false;
        service->start();
        QVERIFY(service->globalMonitor());
        QCOMPARE(keys.localMonitors.size(), 1u);

        // Teardown forgets the monitors without removing them (the platform ends them when
        // it goes; a shortcut kept in the desktop's settings stays), and says nothing.
        log.reset();
        const auto removed = keys.removed;
        service.reset();
        QCOMPARE(keys.removed, removed);
        QVERIFY(log.lines().isEmpty());
    }

    // One line each time the desktop says something new about the global monitor.
    void desktopAnswersAreLoggedOnce()
    {
        FakeKeys keys;
        keys.globalKeysState = GlobalKeys::waiting;
        HotkeyService service(keys);
        LogReader log;
        service.start();
        const DesktopShortcut taken{
            ShortcutHolder::gnomeSettings, "Super+Shift+C", "“Lock screen”", {}, {}, {}};
        keys.setGlobalKeys(GlobalKeys::notBound, taken);
        keys.setGlobalKeys(GlobalKeys::notBound, taken);
        keys.setGlobalKeys(GlobalKeys::received, {ShortcutHolder::gnomeSettings, "Super+K", {}, {}, {}, {}});
        keys.setGlobalKeys(GlobalKeys::noDesktopSupport, {ShortcutHolder::kdeGlobalAccel,
                                                          "Meta+Shift+C",
                                                          {},
                                                          "KDE's shortcut service is not running",
                                                          {},
                                                          {}});
        QCOMPARE(
            log.lines(),
            (QStringList{started,
                         "[INFO] Global hotkey not bound by the desktop: Super+Shift+C is already used for "
                         "“Lock screen”",
                         "[INFO] Global hotkey bound by the desktop: Super+K",
                         "[INFO] Global hotkey unavailable: KDE's shortcut service is not running"}));
    }

    void appStateTogglesOnTheNextTurn()
    {
        FakeApp app(m_dir.filePath("toggle.json"));
        FakePlatform& fake = app.fake;
        AppState& state = app.start();
        QCoreApplication::processEvents();
        QVERIFY(fake.keys->globalMonitors.empty()); // the hotkey is off by default

        state.setHotkeyEnabled(true);
        QCOMPARE(fake.keys->globalMonitors.size(), 1u);
        fake.keys->pressGlobal(keyC, command | shift);
        QVERIFY(!state.reasons().isActive());
        QCoreApplication::processEvents();
        QVERIFY(state.reasons().isActive());

        // Two quick presses: each posted toggle reads the state when it runs.
        fake.keys->pressLocal(keyC, command | shift);
        fake.keys->pressGlobal(keyC, command | shift);
        QCoreApplication::processEvents();
        QVERIFY(state.reasons().isActive());

        state.setHotkeyEnabled(false);
        QVERIFY(fake.keys->globalMonitors.empty() && fake.keys->localMonitors.empty());
        QVERIFY(!AppSettings::load(JsonSettingsStore(m_dir.filePath("toggle.json"))).hotkeyEnabled);
    }

    void enabledHotkeyListensFromTheStart()
    {
        {
            QFile file(m_dir.filePath("enabled.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"hotkeyEnabled\": true}");
        }
        FakeApp app(m_dir.filePath("enabled.json"));
        FakePlatform& fake = app.fake;
        LogReader log;
        app.start();
        QCOMPARE(fake.keys->globalMonitors.size(), 1u);
        QCOMPARE(fake.keys->localMonitors.size(), 1u);
        QVERIFY(log.lines().indexOf(started) <
                log.lines().indexOf("[INFO] Stayvane initialized (mode=manual)"));

        // A toggle still queued when AppState is gone does nothing.
        fake.keys->pressGlobal(keyC, command | shift);
        app.state.reset();
        QCoreApplication::processEvents();
        QVERIFY(fake.power->calls.isEmpty());
    }
};

QTEST_GUILESS_MAIN(HotkeyServiceTest)
#include "test_hotkey_service.moc"
