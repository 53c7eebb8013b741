// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "platform/keys/LinuxKeys.h"
#include "platform/keys/PortalGlobalShortcuts.h"
#include "services/HotkeyService.h"

#include <QDBusMessage>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Generous: the machine may be busy with other tests.
constexpr int waitMs = 15000;

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// parameters: the portal mock's, as JSON.
std::unique_ptr<DBusMock> startPortal(const QString& parameters = QStringLiteral("{}"))
{
    return DBusMock::startTemplate(QStringLiteral(PORTAL_TEMPLATE), "org.freedesktop.portal.Desktop",
                                   {parameters});
}

// A desktop portal without global shortcuts (an older one, or a desktop without them). The
// test bus would otherwise start whichever portal the machine has installed.
std::unique_ptr<DBusMock> startPortalWithoutShortcuts()
{
    return DBusMock::startObject("org.freedesktop.portal.Desktop", portalPath,
                                 "org.freedesktop.portal.Inhibit");
}

QStringList errorLines(const LogReader& log)
{
    return log.lines().filter(QStringLiteral("[ERROR]"));
}

// A list the mock keeps; empty when the mock does not answer.
QStringList mockList(const QString& method)
{
    const QDBusMessage reply = DBusMock::bus().call(
        QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", portalPath, mockInterface, method),
        QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toStringList()
                                                      : QStringList();
}

} // namespace

// On Wayland the global monitor is the portal's shortcut.
class PortalShortcutsTest : public QObject
{
    Q_OBJECT

    static std::unique_ptr<LinuxKeys> waylandKeys()
    {
        return std::make_unique<LinuxKeys>(SessionType::wayland, QDBusConnection::sessionBus(),
                                           QStringLiteral("org.stayvane.Stayvane"));
    }

private Q_SLOTS:
    void triggers_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Super+Shift+C")
            << 54 << uint(modifierFlag::command | modifierFlag::shift) << "LOGO+SHIFT+c";
        QTest::newRow("all four") << 38
                                  << uint(modifierFlag::command | modifierFlag::control |
                                          modifierFlag::option | modifierFlag::shift)
                                  << "LOGO+CTRL+ALT+SHIFT+a";
        QTest::newRow("no name for the key") << 9 << uint(modifierFlag::shift) << "";
    }

    void triggers()
    {
        QFETCH(int, keyCode);
        QFETCH(uint, flags);
        QTEST(PortalGlobalShortcuts::triggerFor({static_cast<uint16_t>(keyCode), flags}), "trigger");
    }

    void boundShortcutToggles()
    {
        auto portal = startPortal();
        QVERIFY(portal);
        auto keys = waylandKeys();
        HotkeyService service(*keys);
        int toggles = 0;
        service.setOnToggle([&] { ++toggles; });
        QVERIFY(!service.canReceiveGlobalKeys());
        QCOMPARE(service.globalKeysUnavailableReason(), QString());

        service.start();
        QVERIFY(service.globalMonitor());
        QTRY_VERIFY_WITH_TIMEOUT(service.canReceiveGlobalKeys(), waitMs);
        QCOMPARE(mockList("BindRequests"), QStringList{"toggle-keep-awake=LOGO+SHIFT+c"});
        QCOMPARE(mockList("OpenSessions").size(), 1);
        // The keys as the portal describes them (this one repeats the trigger asked for).
        QCOMPARE(service.desktopShortcut().holder, ShortcutHolder::portal);
        QCOMPARE(service.desktopShortcut().keys, "LOGO+SHIFT+c");

        portal->callAt(portalPath, mockInterface, "Activate", {"toggle-keep-awake"});
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 1, waitMs);
        portal->callAt(portalPath, mockInterface, "Activate", {"something-else"});
        portal->callAt(portalPath, mockInterface, "Activate", {"toggle-keep-awake"});
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 2, waitMs);

        // Stopping closes the session: no more activations, and no word of the desktop's.
        const LogReader log;
        service.stop();
        QTRY_VERIFY_WITH_TIMEOUT(mockList("OpenSessions").isEmpty(), waitMs);
        QVERIFY(!service.canReceiveGlobalKeys());
        QCOMPARE(log.lines(), QStringList{"[INFO] Hotkey listening stopped"});
        portal->callAt(portalPath, mockInterface, "Activate", {"toggle-keep-awake"});

        // Started again: a new session, and the press above never arrived.
        service.start();
        QTRY_VERIFY_WITH_TIMEOUT(service.canReceiveGlobalKeys(), waitMs);
        portal->callAt(portalPath, mockInterface, "Activate", {"toggle-keep-awake"});
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 3, waitMs);
        QCOMPARE(toggles, 3);
    }

    void refusedBindingCanBeAskedForAgain()
    {
        auto portal = startPortal(QStringLiteral("{\"grant\": false}"));
        QVERIFY(portal);
        auto keys = waylandKeys();
        HotkeyService service(*keys);
        service.start();
        QVERIFY(service.globalMonitor());
        QTRY_COMPARE_WITH_TIMEOUT(service.globalKeys(), GlobalKeys::notBound, waitMs);
        QCOMPARE(mockList("BindRequests").size(), 1);

        service.requestGlobalKeyAccess();
        QTRY_COMPARE_WITH_TIMEOUT(mockList("BindRequests").size(), 2, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(service.globalKeys(), GlobalKeys::notBound, waitMs);
    }

    // A cold portal takes seconds to answer: the hotkey waits for it, never gives up early.
    void slowPortalIsWaitedFor()
    {
        auto portal = startPortal(QStringLiteral("{\"delay_ms\": 3000}"));
        QVERIFY(portal);
        auto keys = waylandKeys();
        HotkeyService service(*keys);
        QList<GlobalKeys> seen;
        connect(&service, &ObservableObject::willChange, this, [&] { seen << service.globalKeys(); });

        service.start();
        QCOMPARE(service.globalKeys(), GlobalKeys::waiting);
        QTRY_COMPARE_WITH_TIMEOUT(service.globalKeys(), GlobalKeys::received, waitMs);
        QCOMPARE(seen, (QList<GlobalKeys>{GlobalKeys::waiting, GlobalKeys::received}));
    }

    // Nothing about a missing portal is kept: one that comes later is used at once.
    void portalThatAppearsLaterIsUsed()
    {
        auto oldPortal = startPortalWithoutShortcuts();
        QVERIFY(oldPortal);
        auto keys = waylandKeys();
        HotkeyService service(*keys);
        int toggles = 0;
        service.setOnToggle([&] { ++toggles; });
        service.start();
        QVERIFY(service.globalMonitor());
        QTRY_COMPARE_WITH_TIMEOUT(service.globalKeys(), GlobalKeys::noDesktopSupport, waitMs);
        QCOMPARE(service.globalKeysUnavailableReason(),
                 QString("this desktop has no GlobalShortcuts portal"));

        oldPortal.reset();
        auto portal = startPortal();
        QVERIFY(portal);
        QTRY_COMPARE_WITH_TIMEOUT(service.globalKeys(), GlobalKeys::received, waitMs);
        QCOMPARE(service.globalKeysUnavailableReason(), QString());
        portal->callAt(portalPath, mockInterface, "Activate", {"toggle-keep-awake"});
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 1, waitMs);

        // Gone again: no portal, and asked again when it comes back.
        portal.reset();
        QTRY_COMPARE_WITH_TIMEOUT(service.globalKeys(), GlobalKeys::noDesktopSupport, waitMs);
        portal = startPortal();
        QVERIFY(portal);
        QTRY_COMPARE_WITH_TIMEOUT(service.globalKeys(), GlobalKeys::received, waitMs);
    }

    void switchingOnAgainAsksAgain()
    {
        auto oldPortal = startPortalWithoutShortcuts();
        QVERIFY(oldPortal);
        auto keys = waylandKeys();
        HotkeyService service(*keys);
        service.start();
        QTRY_COMPARE_WITH_TIMEOUT(service.globalKeys(), GlobalKeys::noDesktopSupport, waitMs);
        service.stop();
        oldPortal.reset();
        // The portal is there by the time the hotkey is switched on again.
        auto portal = startPortal();
        QVERIFY(portal);
        service.start();
        QTRY_COMPARE_WITH_TIMEOUT(service.globalKeys(), GlobalKeys::received, waitMs);
    }

    // What a portal answers is read only when it has the interface's types: anything else
    // is one error line and an unbound shortcut, never a crash or a call built from it.
    void hostileReplies_data()
    {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("bindSent");
        // KDE 5.27 answers an unsandboxed program this way: nothing is wrong, nothing bound.
        QTest::newRow("shortcuts []") << "{\"shortcuts\": \"empty\"}" << 0 << true;
        for (const char* type : {"a(ii)", "a(sv)", "a{sv}", "aa{sv}", "a(s)"})
            QTest::addRow("shortcuts %s", type)
                << QStringLiteral("{\"shortcuts\": \"%1\"}").arg(QLatin1String(type)) << 1 << true;
        for (const char* kind : {"a{ss}", "ai", "empty", "not-a-path", "number"})
            QTest::addRow("session %s", kind)
                << QStringLiteral("{\"session\": \"%1\"}").arg(QLatin1String(kind)) << 1 << false;
    }

    void hostileReplies()
    {
        QFETCH(QString, parameters);
        auto portal = startPortal(parameters);
        QVERIFY(portal);
        const LogReader log;
        auto keys = waylandKeys();
        HotkeyService service(*keys);
        service.start();
        QTRY_COMPARE_WITH_TIMEOUT(service.globalKeys(), GlobalKeys::notBound, waitMs);
        QTEST(int(errorLines(log).size()), "errors");
        QTEST(!mockList("BindRequests").isEmpty(), "bindSent");
    }

    void hostileSignalsAreIgnored()
    {
        auto portal = startPortal();
        QVERIFY(portal);
        auto keys = waylandKeys();
        HotkeyService service(*keys);
        int toggles = 0;
        service.setOnToggle([&] { ++toggles; });
        service.start();
        QTRY_VERIFY_WITH_TIMEOUT(service.canReceiveGlobalKeys(), waitMs);
        const LogReader log;

        portal->callAt(portalPath, mockInterface, "EmitHostile", {"ShortcutsChanged"});
        portal->callAt(portalPath, mockInterface, "EmitHostile", {"Activated"});
        // Signals of one sender arrive in order: this press comes after both.
        portal->callAt(portalPath, mockInterface, "Activate", {"toggle-keep-awake"});
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 1, waitMs);
        QCOMPARE(errorLines(log).size(), 2);
        QVERIFY(service.canReceiveGlobalKeys());
    }
};
QTEST_GUILESS_MAIN(PortalShortcutsTest)
#include "test_portal_shortcuts.moc"
