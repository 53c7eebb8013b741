// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "services/HotkeyService.h"
#include "views/CompactToggleStyle.h"
#include "views/Divider.h"
#include "views/OptionRow.h"
#include "views/SettingsTabView.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace stayvane;
using test::FakeApp;

namespace {

// A setting the General card binds, read from the state and from what was saved.
bool settingValue(const QString& title, const AppSettings& settings)
{
    // Looks the setting up by the row's visible title. "Launch at Login" has no branch, as its
    // value lives in the session and not in AppSettings.
    if (title == "Restore Last Config")
        return settings.restoreLastConfig;
    if (title == "Global Hotkey")
        return settings.hotkeyEnabled;
    if (title == "Notifications")
        return settings.notificationsEnabled;
    if (title == "Show in Dock")
        return settings.showInDock;
    if (title == "Auto Activate on Launch")
        return settings.autoActivateOnLaunch;
    // Ends the whole test program on an unknown title, so a mistyped row cannot pass as a setting
    // that is off. It does not return, which is why no value follows.
    qFatal("no such setting");
}

// Changes a setting through the state's setters, bypassing the row's switch, to stand for a change
// made elsewhere. An unknown title changes nothing here; settingValue() is what catches it.
void setSettingValue(const QString& title, AppState& state, bool on)
{
    if (title == "Restore Last Config")
        state.setRestoreLastConfig(on);
    else if (title == "Global Hotkey")
        state.setHotkeyEnabled(on);
    else if (title == "Notifications")
        state.setNotificationsEnabled(on);
    else if (title == "Show in Dock")
        state.setShowInDock(on);
    else if (title == "Auto Activate on Launch")
        state.setAutoActivateOnLaunch(on);
}

} // namespace

// Tests the Settings tab on fakes. init() makes a FakeApp without starting it, the test then
// prepares fakes or saved settings, and start() builds the state and the tab from them. Whatever
// must be in place when the tab first shows has to be set before start().
class SettingsTabTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeApp> m_app;
    // Refers to the state inside m_app, so it must be destroyed before it.
    std::unique_ptr<SettingsTabView> m_view;

    // Builds the state and the tab; fakes may be set up before.
    void start()
    {
        m_view = std::make_unique<SettingsTabView>(m_app->start());
        m_view->resize(288, 600);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // Loads the settings afresh from the store, so a check against them proves that a change was
    // written and not just held in memory.
    AppSettings saved() const { return AppSettings::load(m_app->store); }

private Q_SLOTS:
    // Runs before each test function and each data row, so settings and fakes do not carry over
    // from one to the next.
    void init() { m_app = std::make_unique<FakeApp>(); }

    // Destroys the tab before the app whose state it uses.
    void cleanup()
    {
        m_view.reset();
        m_app.reset();
    }

    void generalRowsInOrder()
    {
        start();
        QStringList titles;
        QStringList subtitles;
        QStringList symbols;
        // Gathers the rows' texts and symbols into lists, so that one comparison covers order,
        // wording and number of rows.
        for (const OptionRow* row : m_view->generalRows()) {
            titles << row->titleLabel().text();
            subtitles << row->subtitleLabel().text();
            symbols << row->findChild<SymbolView*>()->symbol();
        }
        QCOMPARE(titles, (QStringList{"Launch at Login", "Restore Last Config", "Global Hotkey",
                                      "Notifications", "Show in Dock", "Auto Activate on Launch"}));
        QCOMPARE(subtitles, (QStringList{"Start automatically on login", "Resume previous state on launch",
                                         "Cmd+Shift+C to toggle", "Status change alerts",
                                         "Display app icon in Dock", "Activate all features after reboot"}));
        QCOMPARE(symbols, (QStringList{"arrow.right.circle", "arrow.counterclockwise", "keyboard", "bell",
                                       "dock.rectangle", "bolt.circle"}));
    }

    // Lists the rows that are backed by a saved setting. "Launch at Login" has a test of its own,
    // since it saves nothing.
    void switchWritesAndShowsItsSetting_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("restore") << "Restore Last Config";
        QTest::newRow("hotkey") << "Global Hotkey";
        QTest::newRow("notifications") << "Notifications";
        QTest::newRow("dock") << "Show in Dock";
        QTest::newRow("auto activate") << "Auto Activate on Launch";
    }

    void switchWritesAndShowsItsSetting()
    {
        QFETCH(QString, title);
        start();
        OptionRow* row = m_view->generalRow(title);
        QVERIFY(row);
        CompactToggleStyle& toggle = row->toggle();
        // The starting value is read rather than assumed, so the test works for settings that
        // default to on as well as off.
        const bool initial = settingValue(title, saved());
        QCOMPARE(toggle.isOn(), initial);

        // Clicks twice: away from the starting value and back. For a setting that starts off, the
        // saved value goes true, then false.
        for (const bool wanted : {!initial, initial}) {
            toggle.click();
            QCOMPARE(settingValue(title, saved()), wanted);
            // Waits for the switch to show the new value before the next click.
            QTRY_COMPARE(toggle.isOn(), wanted);
        }

        // A change made elsewhere shows at the next refresh.
        setSettingValue(title, *m_app->state, !initial);
        QTRY_COMPARE(toggle.isOn(), !initial);
    }

    void switchesApplyTheirSideEffects()
    {
        start();
        // Starts from the default, which is off: the first click makes the app a regular one and
        // the second an accessory again.
        CompactToggleStyle& dock = m_view->generalRow("Show in Dock")->toggle();
        dock.click();
        QCOMPARE(m_app->fake.session->policy, ActivationPolicy::regular);
        QTRY_VERIFY(dock.isOn());
        dock.click();
        QCOMPARE(m_app->fake.session->policy, ActivationPolicy::accessory);

        // The global monitor must exist exactly while the hotkey is on; the switch alone would not
        // show that it was set up or removed.
        CompactToggleStyle& hotkey = m_view->hotkeyRow().toggle();
        hotkey.click();
        QVERIFY(m_app->state->hotkeyService().globalMonitor());
        QTRY_VERIFY(hotkey.isOn());
        hotkey.click();
        QVERIFY(!m_app->state->hotkeyService().globalMonitor());
    }

    // The columns give the session's status before the click, the status it takes on after
    // registering, the error code, and then what the switch and the recorded calls must show.
    void launchAtLoginFollowsTheRegistration_data()
    {
        QTest::addColumn<LoginItemStatus>("status");
        QTest::addColumn<LoginItemStatus>("afterRegister");
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<QStringList>("call");
        QTest::addColumn<bool>("shownAfter");

        QTest::newRow("off registers") << LoginItemStatus::notRegistered << LoginItemStatus::enabled << 0
                                       << false << QStringList{"register"} << true;
        // The status after registering plays no part in this row, as the click leads to
        // unregister.
        QTest::newRow("on unregisters") << LoginItemStatus::enabled << LoginItemStatus::enabled << 0 << true
                                        << QStringList{"unregister"} << false;
        // An item awaiting approval counts as off, so a click registers again instead of
        // unregistering. The status stays at awaiting approval, and so the switch stays off.
        QTest::newRow("awaiting approval shows off and registers again")
            << LoginItemStatus::requiresApproval << LoginItemStatus::requiresApproval << 0 << false
            << QStringList{"register"} << false;
        // A non-zero code makes the registration fail. The status after registering is set to
        // enabled on purpose: if the failure were ignored, the switch would turn on.
        QTest::newRow("failure keeps the status")
            << LoginItemStatus::notRegistered << LoginItemStatus::enabled << -13 << false
            << QStringList{"register"} << false;
    }

    void launchAtLoginFollowsTheRegistration()
    {
        QFETCH(LoginItemStatus, status);
        QFETCH(LoginItemStatus, afterRegister);
        QFETCH(int, failure);
        // Prepared before start(), because the switch is compared directly afterwards, without a
        // retry.
        m_app->fake.session->status = status;
        m_app->fake.session->statusAfterRegister = afterRegister;
        m_app->fake.session->failure = failure;
        start();
        CompactToggleStyle& toggle = m_view->launchAtLoginRow().toggle();
        QTEST(toggle.isOn(), "shownBefore");

        toggle.click();
        QTEST(m_app->fake.session->calls, "call");
        // In two rows the switch must end up off as it began, so a retrying check would pass
        // before anything had happened. Letting the event loop turn first gives a wrong refresh
        // the chance to show.
        QVERIFY(test::waitForEventLoopTurns());
        QTEST(toggle.isOn(), "shownAfter");
        // The registration is the session's alone: nothing about it is saved.
        QVERIFY(!QFile::exists(m_app->store.filePath()));
    }

    // Covers the four combinations of the two inputs; the warning belongs to just one, a hotkey
    // that is on without access to global keys.
    void permissionWarning_data()
    {
        QTest::addColumn<bool>("hotkeyEnabled");
        QTest::addColumn<bool>("receivesGlobalKeys");
        QTest::addColumn<bool>("shown");
        QTest::newRow("hotkey off, no access") << false << false << false;
        QTest::newRow("hotkey off, access") << false << true << false;
        QTest::newRow("hotkey on, access") << true << true << false;
        QTest::newRow("hotkey on, no access") << true << false << true;
    }

    void permissionWarning()
    {
        QFETCH(bool, hotkeyEnabled);
        QFETCH(bool, receivesGlobalKeys);
        m_app->fake.keys->globalKeysReceived = receivesGlobalKeys;
        AppSettings settings;
        settings.hotkeyEnabled = hotkeyEnabled;
        // The hotkey's value goes in through the saved settings, so this tests the warning as the
        // tab first shows it, not as a reaction to a click.
        settings.save(m_app->store);
        start();
        QTEST(m_view->permissionWarning().isVisible(), "shown");
    }

    void warningSitsUnderTheHotkeyRowAndFollowsTheSwitch()
    {
        // Access is missing from the beginning, but the hotkey is off by default, so no warning
        // may show until the switch is clicked.
        m_app->fake.keys->globalKeysReceived = false;
        start();
        QVERIFY(!m_view->permissionWarning().isVisible());

        m_view->hotkeyRow().toggle().click();
        QTRY_VERIFY(m_view->permissionWarning().isVisible());
        QCOMPARE(m_view->permissionWarning().findChild<TextLabel*>()->text(),
                 "Accessibility permission required");
        // Finds the layout through the row's parent. The cast gives null for another kind of
        // layout, so it is verified before use.
        auto* rows = qobject_cast<QVBoxLayout*>(m_view->hotkeyRow().parentWidget()->layout());
        QVERIFY(rows);
        // Positions are counted from the hotkey row: the warning at +1, a divider at +2 and the
        // Notifications row at +3. The warning thus sits above the divider and reads as part of
        // the hotkey row.
        const int at = rows->indexOf(&m_view->hotkeyRow());
        QCOMPARE(rows->itemAt(at + 1)->widget(), &m_view->permissionWarning());
        QVERIFY(qobject_cast<Divider*>(rows->itemAt(at + 2)->widget()));
        QCOMPARE(rows->itemAt(at + 3)->widget(), m_view->generalRow("Notifications"));

        // Access granted meanwhile: gone at the next refresh.
        m_app->fake.keys->globalKeysReceived = true;
        // Changing the fake's flag notifies nobody. This unrelated setting is changed just to
        // bring about a refresh, in which the access is read again.
        m_app->state->setNotificationsEnabled(false);
        QTRY_VERIFY(!m_view->permissionWarning().isVisible());

        // Access is taken away again and the hotkey switched off: with the hotkey off, missing
        // access is no reason to warn.
        m_app->fake.keys->globalKeysReceived = false;
        m_view->hotkeyRow().toggle().click();
        QTRY_VERIFY(!m_view->permissionWarning().isVisible());
    }

    void grantOnlyAsksTheDesktop()
    {
        m_app->fake.keys->globalKeysReceived = false;
        AppSettings settings;
        settings.hotkeyEnabled = true;
        settings.save(m_app->store);
        QFile file(m_app->store.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file's bytes are taken before start(), so the comparison at the end covers both
        // building the tab and clicking the button.
        const QByteArray before = file.readAll();
        // Closed so that the same object can be opened again later and read from the beginning.
        file.close();
        start();
        QVERIFY(m_view->permissionWarning().isVisible());
        QCOMPARE(m_view->grantButton().text(), "Grant");

        QTest::mouseClick(&m_view->grantButton(), Qt::LeftButton);
        // One click makes one request. Access is the desktop's to give, so nothing about it may
        // end up in the settings file.
        QCOMPARE(m_app->fake.keys->accessRequests, 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    void virtualDisplayApiRow_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<NamedColor>("color");
        // Text, symbol and colour change together. The expected colour is used for two checks, the
        // status text and the symbol, so the two cannot drift apart.
        QTest::newRow("available") << true << "Available"
                                   << "checkmark.circle.fill" << NamedColor::green;
        QTest::newRow("unavailable") << false << "Unavailable"
                                     << "xmark.circle.fill" << NamedColor::red;
    }

    void virtualDisplayApiRow()
    {
        QFETCH(bool, available);
        // Set before start(), as the row is compared without waiting for a refresh.
        m_app->fake.display->available = available;
        start();
        QTEST(m_view->apiStatusText(), "text");
        QTEST(m_view->apiStatusSymbol().symbol(), "symbol");
        QTEST(m_view->apiStatusColor(), "color");
        QTEST(m_view->apiStatusSymbol().color(), "color");
    }

    void lidStateFollowsTheMonitor()
    {
        // The first reading is taken at startup, with no message from the lid.
        m_app->fake.lid->closed = true;
        start();
        QCOMPARE(m_view->lidStateText(), "Closed");
        // The flag is changed before the message goes out: the message says only that something
        // changed, and the new position is then read from the fake.
        m_app->fake.lid->closed = false;
        m_app->fake.lid->send(LidMessage::clamshellStateChange);
        QTRY_COMPARE(m_view->lidStateText(), "Open");
        m_app->fake.lid->closed = true;
        m_app->fake.lid->send(LidMessage::clamshellStateChange);
        QTRY_COMPARE(m_view->lidStateText(), "Closed");
    }

    void noLidReadsOpen()
    {
        // A machine without a lid has no source to read, and must read like one whose lid is open.
        m_app->fake.lid->hasSource = false;
        start();
        QCOMPARE(m_view->lidStateText(), "Open");
    }

    void aboutShowsTheBuiltVersion()
    {
        // A decoy: were the row to take its version from the application object, it would show
        // this one instead of the version compiled in.
        QCoreApplication::setApplicationVersion("9.9.9");
        start();
        // The macro is a string literal, so the compiler joins it to the "v" in front: a macro of
        // "1.2" would give "v1.2".
        QCOMPARE(m_view->versionValue(), "v" STAYVANE_VERSION);
        QVERIFY(!m_view->versionValue().contains("9.9.9"));
    }
};

QTEST_MAIN(SettingsTabTest)
#include "test_settings_tab.moc"
