// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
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

std::unique_ptr<DBusMock> startPortal(bool grant = true)
{
    return DBusMock::startTemplate(QStringLiteral(PORTAL_TEMPLATE), "org.freedesktop.portal.Desktop",
                                   {grant ? "{}" : "{\"grant\": false}"});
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

        service.startListening();
        QVERIFY(service.globalMonitor());
        QTRY_VERIFY_WITH_TIMEOUT(service.canReceiveGlobalKeys(), waitMs);
        QCOMPARE(mockList("BindRequests"), QStringList{"toggle-keep-awake=LOGO+SHIFT+c"});
        QCOMPARE(mockList("OpenSessions").size(), 1);

        portal->callAt(portalPath, mockInterface, "Activate", {"toggle-keep-awake"});
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 1, waitMs);
        portal->callAt(portalPath, mockInterface, "Activate", {"something-else"});
        portal->callAt(portalPath, mockInterface, "Activate", {"toggle-keep-awake"});
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 2, waitMs);
        QTest::qWait(100);
        QCOMPARE(toggles, 2);

        // Stopping closes the session: no more activations.
        service.stopListening();
        QTRY_VERIFY_WITH_TIMEOUT(mockList("OpenSessions").isEmpty(), waitMs);
        QVERIFY(!service.canReceiveGlobalKeys());
        portal->callAt(portalPath, mockInterface, "Activate", {"toggle-keep-awake"});
        QTest::qWait(200);
        QCOMPARE(toggles, 2);

        service.startListening();
        QTRY_VERIFY_WITH_TIMEOUT(service.canReceiveGlobalKeys(), waitMs);
        portal->callAt(portalPath, mockInterface, "Activate", {"toggle-keep-awake"});
        QTRY_COMPARE_WITH_TIMEOUT(toggles, 3, waitMs);
    }

    void refusedBindingCanBeAskedForAgain()
    {
        auto portal = startPortal(false);
        QVERIFY(portal);
        auto keys = waylandKeys();
        HotkeyService service(*keys);
        service.startListening();
        QVERIFY(service.globalMonitor());
        QTRY_COMPARE_WITH_TIMEOUT(mockList("BindRequests").size(), 1, waitMs);
        QTest::qWait(200);
        QVERIFY(!service.canReceiveGlobalKeys());

        service.requestGlobalKeyAccess();
        QTRY_COMPARE_WITH_TIMEOUT(mockList("BindRequests").size(), 2, waitMs);
    }

    void noPortalNoGlobalMonitor()
    {
        auto keys = waylandKeys();
        HotkeyService service(*keys);
        service.startListening();
        QVERIFY(!service.globalMonitor());
        QVERIFY(!service.canReceiveGlobalKeys());
        QCOMPARE(service.globalKeysUnavailableReason(),
                 QString("this desktop has no GlobalShortcuts portal"));
        service.requestGlobalKeyAccess();
        service.stopListening();
    }
};

QTEST_GUILESS_MAIN(PortalShortcutsTest)
#include "test_portal_shortcuts.moc"
