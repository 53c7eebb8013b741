// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "Named.h"
#include "core/AppSettings.h"
#include "core/AppState.h"
#include "services/HotkeyService.h"
#include "services/LidMonitor.h"
#include "views/Card.h"
#include "views/CompactToggleStyle.h"
#include "views/Divider.h"
#include "views/OptionRow.h"
#include "views/SettingsTabView.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace stayvane;
using test::FakeApp;
using test::named;

Q_DECLARE_METATYPE(stayvane::GlobalKeys)
Q_DECLARE_METATYPE(stayvane::ShortcutHolder)

namespace {

// A setting the General card binds, read from the state and from what was saved.
bool settingValue(const QString& title, const AppSettings& settings)
{
    if (title == "Restore Last Config")
        return settings.restoreLastConfig;
    if (title == "Global Hotkey")
        return settings.hotkeyEnabled;
    if (title == "Notifications")
        return settings.notificationsEnabled;
    if (title == "Show in Taskbar")
        return settings.showInTaskbar;
    if (title == "Auto Activate on Launch")
        return settings.autoActivateOnLaunch;
    if (title == "Automatic Mode")
        return settings.automaticMode;
    if (title == "Notify when automatic rows start or stop")
        return settings.notifyAutomaticRows;
    qFatal("no such setting");
}

const QString gnomePlace = "Settings → Keyboard → View and Customize Shortcuts → Custom Shortcuts";
const QString kdePlace = "System Settings → Shortcuts → Stayvane";
const QString kdeCommandPlace = "System Settings → Shortcuts → Add New → Command or Script";

// Where each shortcut service lets the user change the binding, as the platform says it.
QString settingsPlaceOf(ShortcutHolder holder)
{
    switch (holder) {
    case ShortcutHolder::gnomeSettings:
        return gnomePlace;
    case ShortcutHolder::kdeGlobalAccel:
        return kdePlace;
    case ShortcutHolder::portal:
        return "the desktop's shortcut settings";
    case ShortcutHolder::none:
    case ShortcutHolder::xServer:
        break;
    }
    return {};
}

QString commandPlaceOf(ShortcutHolder holder)
{
    if (holder == ShortcutHolder::gnomeSettings)
        return gnomePlace;
    if (holder == ShortcutHolder::kdeGlobalAccel)
        return kdeCommandPlace;
    return "the desktop's keyboard settings";
}

void setSettingValue(const QString& title, AppState& state, bool on)
{
    if (title == "Restore Last Config")
        state.setRestoreLastConfig(on);
    else if (title == "Global Hotkey")
        state.setHotkeyEnabled(on);
    else if (title == "Notifications")
        state.setNotificationsEnabled(on);
    else if (title == "Show in Taskbar")
        state.setShowInTaskbar(on);
    else if (title == "Auto Activate on Launch")
        state.setAutoActivateOnLaunch(on);
    else if (title == "Automatic Mode")
        state.setTriggerEnabled(Trigger::lid, on);
    else if (title == "Notify when automatic rows start or stop")
        state.setNotifyAutomaticRows(on);
}

} // namespace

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
        const auto rows = named<Card>(*m_view, "generalCard")
                              .findChildren<OptionRow*>(QString(), Qt::FindDirectChildrenOnly);
        for (const OptionRow* row : rows) {
            titles << row->titleLabel().text();
            subtitles << row->subtitleLabel().text();
            symbols << row->findChild<SymbolView*>()->symbol();
        }
        QCOMPARE(titles, (QStringList{"Launch at Login", "Restore Last Config", "Global Hotkey",
                                      "Notifications", "Show in Taskbar", "Auto Activate on Launch",
                                      "Automatic Mode", "Notify when automatic rows start or stop"}));
        QCOMPARE(subtitles,
                 (QStringList{"Start automatically on login", "Resume previous state on launch",
                              "Toggle keep-awake from any app", "Status change alerts",
                              "Show a window in the taskbar", "Activate all features after reboot",
                              "Activate when the lid closes", "A quiet notice naming the reason"}));
        QCOMPARE(symbols, (QStringList{"arrow.right.circle", "arrow.counterclockwise", "keyboard", "bell",
                                       "dock.rectangle", "bolt.circle", "laptopcomputer", "bell"}));
    }

    void switchWritesAndShowsItsSetting_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("restore") << "Restore Last Config";
        QTest::newRow("hotkey") << "Global Hotkey";
        QTest::newRow("notifications") << "Notifications";
        QTest::newRow("dock") << "Show in Taskbar";
        QTest::newRow("auto activate") << "Auto Activate on Launch";
        QTest::newRow("automatic mode") << "Automatic Mode";
        QTest::newRow("automatic rows notices") << "Notify when automatic rows start or stop";
    }

    void switchWritesAndShowsItsSetting()
    {
        QFETCH(QString, title);
        start();
        OptionRow* row = &named<OptionRow>(*m_view, title);
        QVERIFY(row);
        CompactToggleStyle& toggle = row->toggle();
        const bool initial = settingValue(title, saved());
        QCOMPARE(toggle.isOn(), initial);

        for (const bool wanted : {!initial, initial}) {
            toggle.click();
            QCOMPARE(settingValue(title, saved()), wanted);
            QTRY_COMPARE(toggle.isOn(), wanted);
        }

        // A change made elsewhere shows at the next refresh.
        setSettingValue(title, *m_app->state, !initial);
        QTRY_COMPARE(toggle.isOn(), !initial);
    }

    void switchesApplyTheirSideEffects()
    {
        start();
        CompactToggleStyle& dock = named<OptionRow>(*m_view, "Show in Taskbar").toggle();
        dock.click();
        QCOMPARE(m_app->fake.session->listing, TaskbarListing::listed);
        QTRY_VERIFY(dock.isOn());
        dock.click();
        QCOMPARE(m_app->fake.session->listing, TaskbarListing::hidden);

        CompactToggleStyle& hotkey = named<OptionRow>(*m_view, "Global Hotkey").toggle();
        hotkey.click();
        QVERIFY(m_app->state->hotkeyService().globalMonitor());
        QTRY_VERIFY(hotkey.isOn());
        hotkey.click();
        QVERIFY(!m_app->state->hotkeyService().globalMonitor());

        // Automatic mode takes the lid switch so that closing the lid reaches the program.
        CompactToggleStyle& automatic = named<OptionRow>(*m_view, "Automatic Mode").toggle();
        automatic.click();
        QVERIFY(m_app->state->lidMonitor().handlesLidSwitch());
        QTRY_VERIFY(automatic.isOn());
        automatic.click();
        QVERIFY(!m_app->state->lidMonitor().handlesLidSwitch());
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
        m_app->fake.session->status = status;
        m_app->fake.session->statusAfterRegister = afterRegister;
        m_app->fake.session->failure = failure;
        start();
        CompactToggleStyle& toggle = named<OptionRow>(*m_view, "Launch at Login").toggle();
        QTEST(toggle.isOn(), "shownBefore");

        toggle.click();
        QTEST(m_app->fake.session->calls, "call");
        QVERIFY(test::waitForEventLoopTurns());
        QTEST(toggle.isOn(), "shownAfter");
        // The registration is the session's alone: nothing about it is saved.
        QVERIFY(!QFile::exists(m_app->store.filePath()));
    }

    // Under the hotkey's switch: what binds the hotkey and where it is changed, or why nothing
    // does, with what the user can do. The subtitle names keys only while they are bound.
    void hotkeyDetails_data()
    {
        QTest::addColumn<bool>("hotkeyEnabled");
        QTest::addColumn<GlobalKeys>("globalKeys");
        QTest::addColumn<ShortcutHolder>("holder");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("takenBy");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("warning"); // empty: none
        QTest::addColumn<QString>("button");  // empty: none
        QTest::addColumn<QString>("place");   // empty: none
        QTest::addColumn<QString>("command"); // the hint over the command line; empty: none

        const QString anyApp = "Toggle keep-awake from any app";
        const QString gnomeCommand = "Bind this command to a key in " + gnomePlace + ":";
        const QString kdeCommand = "Bind this command to a key in " + kdeCommandPlace + ":";
        const QString otherCommand = "Bind this command to a key in the desktop's keyboard settings:";
        const QString none;
        QTest::newRow("hotkey off") << false << GlobalKeys::notBound << ShortcutHolder::portal
                                    << "Super+Shift+C" << none << none << anyApp << none << none << none
                                    << none;
        QTest::newRow("X11") << true << GlobalKeys::received << ShortcutHolder::xServer << "Super+Shift+C"
                             << none << none << "Super+Shift+C to toggle" << none << none << none << none;
        QTest::newRow("X11 without XInput 2")
            << true << GlobalKeys::unavailable << ShortcutHolder::none << none << none << none << anyApp
            << "Keys pressed in other apps can't be seen here: the X server lacks XInput 2" << none << none
            << otherCommand;
        QTest::newRow("waiting for the desktop")
            << true << GlobalKeys::waiting << ShortcutHolder::portal << "Super+Shift+C" << none << none
            << anyApp << "Waiting for the desktop…" << none << none << none;
        QTest::newRow("portal, not bound")
            << true << GlobalKeys::notBound << ShortcutHolder::portal << "Super+Shift+C" << none << none
            << anyApp << "Shortcut not bound yet"
            << "Bind…" << none << "Or b" + otherCommand.mid(1);
        QTest::newRow("portal, refused")
            << true << GlobalKeys::notBound << ShortcutHolder::portal << "Super+Shift+C" << none
            << "the desktop's shortcut dialog was cancelled" << anyApp
            << "Super+Shift+C not bound: the desktop's shortcut dialog was cancelled"
            << "Bind…" << none << "Or b" + otherCommand.mid(1);
        QTest::newRow("portal, bound") << true << GlobalKeys::received << ShortcutHolder::portal
                                       << "Ctrl+Alt+K" << none << none << "Ctrl+Alt+K to toggle" << none
                                       << none << "Change it in the desktop's shortcut settings" << none;
        QTest::newRow("portal, bound to keys it does not name")
            << true << GlobalKeys::received << ShortcutHolder::portal << none << none << none
            << "Bound by the desktop" << none << none << "Change it in the desktop's shortcut settings"
            << none;
        QTest::newRow("no portal") << true << GlobalKeys::noDesktopSupport << ShortcutHolder::none << none
                                   << none << none << anyApp
                                   << "This desktop has no global shortcuts for apps" << none << none
                                   << otherCommand;
        QTest::newRow("GNOME, not added yet")
            << true << GlobalKeys::notBound << ShortcutHolder::gnomeSettings << "Super+Shift+C" << none
            << none << anyApp << "Not in GNOME's keyboard shortcuts yet"
            << "Add to GNOME Shortcuts" << none << "Or b" + gnomeCommand.mid(1);
        QTest::newRow("GNOME, keys taken")
            << true << GlobalKeys::notBound << ShortcutHolder::gnomeSettings << "Super+Shift+C"
            << "“Lock screen”" << none << anyApp << "Super+Shift+C is already used for “Lock screen”" << none
            << none << gnomeCommand;
        QTest::newRow("GNOME, settings locked")
            << true << GlobalKeys::notBound << ShortcutHolder::gnomeSettings << "Super+Shift+C" << none
            << "GNOME's keyboard shortcuts are locked" << anyApp
            << "Super+Shift+C not bound: GNOME's keyboard shortcuts are locked"
            << "Add to GNOME Shortcuts" << none << "Or b" + gnomeCommand.mid(1);
        QTest::newRow("GNOME, added")
            << true << GlobalKeys::received << ShortcutHolder::gnomeSettings << "Super+Shift+C" << none
            << none << "Super+Shift+C to toggle" << none << none << "Change it in " + gnomePlace << none;
        QTest::newRow("KDE, keys taken")
            << true << GlobalKeys::notBound << ShortcutHolder::kdeGlobalAccel << "Meta+Shift+C"
            << "“Run Command” (KRunner)" << none << anyApp
            << "Meta+Shift+C is already used for “Run Command” (KRunner)" << none
            << "Choose a key in " + kdePlace << kdeCommand;
        QTest::newRow("KDE, keys removed by the user")
            << true << GlobalKeys::notBound << ShortcutHolder::kdeGlobalAccel << "Meta+Shift+C" << none
            << none << anyApp << "No key set for Stayvane"
            << "Bind…"
            << "Choose a key in " + kdePlace << "Or b" + kdeCommand.mid(1);
        QTest::newRow("KDE, keys the user chose")
            << true << GlobalKeys::received << ShortcutHolder::kdeGlobalAccel << "Meta+K" << none << none
            << "Meta+K to toggle" << none << none << "Change it in " + kdePlace << none;
        QTest::newRow("KDE without its shortcut service")
            << true << GlobalKeys::noDesktopSupport << ShortcutHolder::kdeGlobalAccel << "Meta+Shift+C"
            << none << "KDE's shortcut service is not running" << anyApp
            << "KDE's shortcut service is not running" << none << none << kdeCommand;
    }

    void hotkeyDetails()
    {
        QFETCH(bool, hotkeyEnabled);
        QFETCH(GlobalKeys, globalKeys);
        QFETCH(ShortcutHolder, holder);
        QFETCH(QString, keys);
        QFETCH(QString, takenBy);
        QFETCH(QString, failure);
        QFETCH(QString, warning);
        QFETCH(QString, button);
        QFETCH(QString, place);
        QFETCH(QString, command);
        test::FakeKeys& fakeKeys = *m_app->fake.keys;
        fakeKeys.globalKeysState = globalKeys;
        fakeKeys.unavailableReason = "the X server lacks XInput 2";
        fakeKeys.shortcut = {holder, keys, takenBy, failure, settingsPlaceOf(holder), commandPlaceOf(holder)};
        AppSettings settings;
        settings.hotkeyEnabled = hotkeyEnabled;
        settings.save(m_app->store);
        start();

        QTEST(named<OptionRow>(*m_view, "Global Hotkey").subtitleLabel().text(), "subtitle");
        QCOMPARE(named<QWidget>(*m_view, "hotkeyWarning").isVisible(), !warning.isEmpty());
        QCOMPARE(named<TextLabel>(*m_view, "hotkeyPlace").isVisible(), !place.isEmpty());
        QCOMPARE(named<QWidget>(*m_view, "toggleCommandRow").isVisible(), !command.isEmpty());
        QCOMPARE(named<QWidget>(*m_view, "hotkeyDetails").isVisible(),
                 !(warning + place + command).isEmpty());
        if (!warning.isEmpty()) {
            QCOMPARE(named<TextLabel>(*m_view, "hotkeyWarningText").text(), warning);
            QCOMPARE(named<QPushButton>(*m_view, "hotkeyBindButton").isVisible(), !button.isEmpty());
            if (!button.isEmpty())
                QCOMPARE(named<QPushButton>(*m_view, "hotkeyBindButton").text(), button);
        }
        if (!place.isEmpty())
            QCOMPARE(named<TextLabel>(*m_view, "hotkeyPlace").text(), place);
        if (!command.isEmpty())
            QCOMPARE(
                named<QWidget>(*m_view, "toggleCommandRow").findChild<QLabel*>("toggleCommandHint")->text(),
                command);
    }

    void warningSitsUnderTheHotkeyRowAndFollowsTheDesktop()
    {
        m_app->fake.keys->globalKeysState = GlobalKeys::waiting;
        start();
        QVERIFY(!named<QWidget>(*m_view, "hotkeyWarning").isVisible());

        named<OptionRow>(*m_view, "Global Hotkey").toggle().click();
        QTRY_VERIFY(named<QWidget>(*m_view, "hotkeyWarning").isVisible());
        auto* rows =
            qobject_cast<QVBoxLayout*>(named<OptionRow>(*m_view, "Global Hotkey").parentWidget()->layout());
        QVERIFY(rows);
        const int at = rows->indexOf(&named<OptionRow>(*m_view, "Global Hotkey"));
        QCOMPARE(rows->itemAt(at + 1)->widget(), &named<QWidget>(*m_view, "hotkeyDetails"));
        QVERIFY(qobject_cast<Divider*>(rows->itemAt(at + 2)->widget()));
        QCOMPARE(rows->itemAt(at + 3)->widget(),
                 static_cast<QWidget*>(&named<OptionRow>(*m_view, "Notifications")));

        // The desktop's answers show as they come, with nothing else changing.
        m_app->fake.keys->setGlobalKeys(GlobalKeys::notBound);
        QTRY_COMPARE(named<TextLabel>(*m_view, "hotkeyWarningText").text(), "Shortcut not bound yet");
        m_app->fake.keys->setGlobalKeys(GlobalKeys::received);
        QTRY_VERIFY(!named<QWidget>(*m_view, "hotkeyWarning").isVisible());

        m_app->fake.keys->setGlobalKeys(GlobalKeys::notBound);
        QTRY_VERIFY(named<QWidget>(*m_view, "hotkeyWarning").isVisible());
        named<OptionRow>(*m_view, "Global Hotkey").toggle().click();
        QTRY_VERIFY(!named<QWidget>(*m_view, "hotkeyWarning").isVisible());
    }

    void bindOnlyAsksTheDesktop()
    {
        m_app->fake.keys->globalKeysState = GlobalKeys::notBound;
        AppSettings settings;
        settings.hotkeyEnabled = true;
        settings.save(m_app->store);
        QFile file(m_app->store.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        start();
        QVERIFY(named<QWidget>(*m_view, "hotkeyWarning").isVisible());
        QCOMPARE(named<QPushButton>(*m_view, "hotkeyBindButton").text(), "Bind…");

        QTest::mouseClick(&named<QPushButton>(*m_view, "hotkeyBindButton"), Qt::LeftButton);
        QCOMPARE(m_app->fake.keys->accessRequests, 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    void copyPutsTheToggleCommandOnTheClipboard()
    {
        m_app->fake.keys->globalKeysState = GlobalKeys::noDesktopSupport;
        AppSettings settings;
        settings.hotkeyEnabled = true;
        settings.save(m_app->store);
        start();
        QVERIFY(named<QPushButton>(*m_view, "copyCommandButton").isVisible());
        QGuiApplication::clipboard()->clear();

        QTest::mouseClick(&named<QPushButton>(*m_view, "copyCommandButton"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), "stayvane --toggle");
        QCOMPARE(m_app->fake.keys->accessRequests, 0);
    }

    // The row names the backend in use, or says why there is none.
    void virtualDisplayBackendRow_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<NamedColor>("color");
        QTest::addColumn<QString>("reason");
        QTest::newRow("RandR") << true << "RandR"
                               << "RandR"
                               << "checkmark.circle.fill" << NamedColor::green << "";
        QTest::newRow("EVDI") << true << "EVDI"
                              << "EVDI"
                              << "checkmark.circle.fill" << NamedColor::green << "";
        QTest::newRow("unavailable") << false << "RandR"
                                     << "Unavailable"
                                     << "xmark.circle.fill" << NamedColor::red
                                     << "no virtual display backend works in this session";
    }

    void virtualDisplayBackendRow()
    {
        QFETCH(bool, available);
        QFETCH(QString, backend);
        QFETCH(QString, reason);
        m_app->fake.display->available = available;
        m_app->fake.display->backend = backend;
        start();
        QTEST(named<TextLabel>(*m_view, "apiStatus").text(), "text");
        QTEST(named<SymbolView>(*m_view, "apiStatusSymbol").symbol(), "symbol");
        QTEST(named<TextLabel>(*m_view, "apiStatus").color(), "color");
        QTEST(named<SymbolView>(*m_view, "apiStatusSymbol").color(), "color");
        QCOMPARE(named<TextLabel>(*m_view, "apiUnavailableReason").text(), reason);
        QCOMPARE(named<TextLabel>(*m_view, "apiUnavailableReason").isVisibleTo(m_view.get()),
                 !reason.isEmpty());
    }

    void lidStateFollowsTheMonitor()
    {
        m_app->fake.lid->closed = true;
        start();
        QCOMPARE(named<TextLabel>(*m_view, "lidState").text(), "Closed");
        m_app->fake.lid->closed = false;
        m_app->fake.lid->send(LidMessage::stateChanged);
        QTRY_COMPARE(named<TextLabel>(*m_view, "lidState").text(), "Open");
        m_app->fake.lid->closed = true;
        m_app->fake.lid->send(LidMessage::stateChanged);
        QTRY_COMPARE(named<TextLabel>(*m_view, "lidState").text(), "Closed");
    }

    void noLidReadsOpen()
    {
        m_app->fake.lid->hasSource = false;
        start();
        QCOMPARE(named<TextLabel>(*m_view, "lidState").text(), "Open");
    }

    void aboutShowsTheBuiltVersion()
    {
        QCoreApplication::setApplicationVersion("9.9.9");
        start();
        QCOMPARE(named<TextLabel>(*m_view, "versionValue").text(), "v" STAYVANE_VERSION);
        QVERIFY(!named<TextLabel>(*m_view, "versionValue").text().contains("9.9.9"));
    }
};

QTEST_MAIN(SettingsTabTest)
#include "test_settings_tab.moc"
