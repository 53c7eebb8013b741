// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "FakeApp.h"
#include "Named.h"
#include "core/AppSettings.h"
#include "core/AppState.h"
#include "platform/keys/LinuxKeys.h"
#include "services/HotkeyService.h"
#include "views/SettingsTabView.h"
#include "views/TextLabel.h"

#include <QDBusMessage>
#include <QPushButton>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Generous: the machine may be busy with other tests.
constexpr int waitMs = 15000;

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Asks the mocked portal, through its mock interface, which shortcuts it was asked to bind. An
// entry reads like "toggle-keep-awake=LOGO+SHIFT+c". The call blocks for up to 5 seconds; an error
// reply gives an empty list, so a polling caller simply tries again.
QStringList bindRequests()
{
    const QDBusMessage reply =
        DBusMock::bus().call(QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", portalPath,
                                                            "org.freedesktop.DBus.Mock", "BindRequests"),
                             QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toStringList()
                                                      : QStringList();
}

} // namespace

// The hotkey warning of the Settings tab in a Wayland session, where the desktop portal's
// global shortcut is what lets key presses through.
class SettingsPortalTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeApp> m_app;
    // Declared after the app so that it is also destroyed first if cleanup() has not run.
    std::unique_ptr<SettingsTabView> m_view;

    // Swaps the fake keys for the real LinuxKeys on the session bus and saves the hotkey as
    // enabled, both before the app starts, so that the state comes up with them. The tests put
    // their mocked portal on the bus before calling this, because the hotkey looks for it as soon
    // as the state is built.
    void start()
    {
        m_app = std::make_unique<FakeApp>();
        m_app->fake.platform.keys = std::make_unique<LinuxKeys>(
            SessionType::wayland, QDBusConnection::sessionBus(), QStringLiteral("org.stayvane.Stayvane"));
        AppSettings settings;
        settings.hotkeyEnabled = true;
        settings.save(m_app->store);
        m_view = std::make_unique<SettingsTabView>(m_app->start());
        m_view->resize(288, 600);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

private Q_SLOTS:
    // The view goes first, as it refers to the state held by the app.
    void cleanup()
    {
        m_view.reset();
        m_app.reset();
    }

    void refusedShortcutWarnsAndBindAsksAgain()
    {
        auto portal = DBusMock::startTemplate(QStringLiteral(PORTAL_TEMPLATE),
                                              "org.freedesktop.portal.Desktop", {"{\"grant\": false}"});
        QVERIFY(portal);
        start();
        QTRY_COMPARE_WITH_TIMEOUT(named<TextLabel>(*m_view, "hotkeyWarningText").text(),
                                  "Super+Shift+C not bound: the desktop's shortcut dialog was cancelled",
                                  waitMs);
        QVERIFY(named<QWidget>(*m_view, "hotkeyWarning").isVisible());
        QCOMPARE(bindRequests().size(), 1);

        QTest::mouseClick(&named<QPushButton>(*m_view, "hotkeyBindButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            bindRequests(), (QStringList{"toggle-keep-awake=LOGO+SHIFT+c", "toggle-keep-awake=LOGO+SHIFT+c"}),
            waitMs);
    }

    // A portal slower than the first look: the warning says so, then goes once bound.
    void slowPortalWaitsThenClearsTheWarning()
    {
        auto portal = DBusMock::startTemplate(QStringLiteral(PORTAL_TEMPLATE),
                                              "org.freedesktop.portal.Desktop", {"{\"delay_ms\": 3000}"});
        QVERIFY(portal);
        start();
        QVERIFY(named<QWidget>(*m_view, "hotkeyWarning").isVisible());
        QCOMPARE(named<TextLabel>(*m_view, "hotkeyWarningText").text(), "Waiting for the desktop…");
        QTRY_VERIFY_WITH_TIMEOUT(!named<QWidget>(*m_view, "hotkeyWarning").isVisible(), waitMs);
        QVERIFY(m_app->state->hotkeyService().canReceiveGlobalKeys());
    }

    // A desktop portal without global shortcuts: the command to bind by hand, no Bind button.
    void noShortcutPortalOffersTheCommand()
    {
        auto portal = DBusMock::startObject("org.freedesktop.portal.Desktop", portalPath,
                                            "org.freedesktop.portal.Inhibit");
        QVERIFY(portal);
        start();
        QTRY_COMPARE_WITH_TIMEOUT(named<TextLabel>(*m_view, "hotkeyWarningText").text(),
                                  "This desktop has no global shortcuts for apps", waitMs);
        QVERIFY(named<QWidget>(*m_view, "toggleCommandRow").isVisible());
        QVERIFY(!named<QPushButton>(*m_view, "hotkeyBindButton").isVisible());
    }
};

QTEST_MAIN(SettingsPortalTest)
#include "test_settings_portal.moc"
