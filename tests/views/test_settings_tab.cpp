// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "core/AppSettings.h"
#include "core/AppState.h"
#include "services/HotkeyService.h"
#include "services/LidMonitor.h"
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

Q_DECLARE_METATYPE(stayvane::GlobalKeys)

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
        return settings.showInDock;
    if (title == "Auto Activate on Launch")
        return settings.autoActivateOnLaunch;
    if (title == "Automatic Mode")
        return settings.operationMode == OperationMode::automatic;
    qFatal("no such setting");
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
        state.setShowInDock(on);
    else if (title == "Auto Activate on Launch")
        state.setAutoActivateOnLaunch(on);
    else if (title == "Automatic Mode")
        state.setOperationMode(on ? OperationMode::automatic : OperationMode::manual);
}

} // namespace

class SettingsTabTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeApp> m_app;
    std::unique_ptr<SettingsTabView> m_view;

    // Builds the state and the tab; fakes may be set up before.
    void start()
    {
        m_view = std::make_unique<SettingsTabView>(m_app->start());
        m_view->resize(288, 600);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    AppSettings saved() const { return AppSettings::load(m_app->store); }

private Q_SLOTS:
    void init() { m_app = std::make_unique<FakeApp>(); }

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
        for (const OptionRow* row : m_view->generalRows()) {
            titles << row->titleLabel().text();
            subtitles << row->subtitleLabel().text();
            symbols << row->findChild<SymbolView*>()->symbol();
        }
        QCOMPARE(titles,
                 (QStringList{"Launch at Login", "Restore Last Config", "Global Hotkey", "Notifications",
                              "Show in Taskbar", "Auto Activate on Launch", "Automatic Mode"}));
        QCOMPARE(subtitles, (QStringList{"Start automatically on login", "Resume previous state on launch",
                                         "Super+Shift+C to toggle", "Status change alerts",
                                         "Show a window in the taskbar", "Activate all features after reboot",
                                         "Activate when the lid closes"}));
        QCOMPARE(symbols, (QStringList{"arrow.right.circle", "arrow.counterclockwise", "keyboard", "bell",
                                       "dock.rectangle", "bolt.circle", "laptopcomputer"}));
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
    }

    void switchWritesAndShowsItsSetting()
    {
        QFETCH(QString, title);
        start();
        OptionRow* row = m_view->generalRow(title);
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
        CompactToggleStyle& dock = m_view->generalRow("Show in Taskbar")->toggle();
        dock.click();
        QCOMPARE(m_app->fake.session->listing, TaskbarListing::listed);
        QTRY_VERIFY(dock.isOn());
        dock.click();
        QCOMPARE(m_app->fake.session->listing, TaskbarListing::hidden);

        CompactToggleStyle& hotkey = m_view->hotkeyRow().toggle();
        hotkey.click();
        QVERIFY(m_app->state->hotkeyService().globalMonitor());
        QTRY_VERIFY(hotkey.isOn());
        hotkey.click();
        QVERIFY(!m_app->state->hotkeyService().globalMonitor());

        // Automatic mode takes the lid switch so that closing the lid reaches the program.
        CompactToggleStyle& automatic = m_view->generalRow("Automatic Mode")->toggle();
        automatic.click();
        QVERIFY(m_app->state->lidMonitor().handlesLidSwitch());
        QTRY_VERIFY(automatic.isOn());
        automatic.click();
        QVERIFY(!m_app->state->lidMonitor().handlesLidSwitch());
    }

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
        QTest::newRow("on unregisters") << LoginItemStatus::enabled << LoginItemStatus::enabled << 0 << true
                                        << QStringList{"unregister"} << false;
        QTest::newRow("awaiting approval shows off and registers again")
            << LoginItemStatus::requiresApproval << LoginItemStatus::requiresApproval << 0 << false
            << QStringList{"register"} << false;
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
        CompactToggleStyle& toggle = m_view->launchAtLoginRow().toggle();
        QTEST(toggle.isOn(), "shownBefore");

        toggle.click();
        QTEST(m_app->fake.session->calls, "call");
        QVERIFY(test::waitForEventLoopTurns());
        QTEST(toggle.isOn(), "shownAfter");
        // The registration is the session's alone: nothing about it is saved.
        QVERIFY(!QFile::exists(m_app->store.filePath()));
    }

    // What the warning under the hotkey row says follows the desktop's answer; on X11 (the
    // keys received, or no XInput 2 to receive them with) it never shows.
    void hotkeyWarning_data()
    {
        QTest::addColumn<bool>("hotkeyEnabled");
        QTest::addColumn<GlobalKeys>("globalKeys");
        QTest::addColumn<QString>("text"); // empty: no warning
        QTest::addColumn<bool>("bindButton");
        QTest::addColumn<bool>("toggleCommand");
        QTest::newRow("hotkey off") << false << GlobalKeys::notBound << "" << false << false;
        QTest::newRow("received") << true << GlobalKeys::received << "" << false << false;
        QTest::newRow("X11 without XInput 2") << true << GlobalKeys::unavailable << "" << false << false;
        QTest::newRow("waiting for the desktop")
            << true << GlobalKeys::waiting << "Waiting for the desktop…" << false << false;
        QTest::newRow("portal, not bound")
            << true << GlobalKeys::notBound << "Shortcut not bound yet" << true << false;
        QTest::newRow("no portal") << true << GlobalKeys::noDesktopSupport
                                   << "This desktop has no global shortcuts for apps" << false << true;
    }

    void hotkeyWarning()
    {
        QFETCH(bool, hotkeyEnabled);
        QFETCH(GlobalKeys, globalKeys);
        QFETCH(QString, text);
        m_app->fake.keys->globalKeysState = globalKeys;
        AppSettings settings;
        settings.hotkeyEnabled = hotkeyEnabled;
        settings.save(m_app->store);
        start();
        QCOMPARE(m_view->hotkeyWarning().isVisible(), !text.isEmpty());
        if (text.isEmpty())
            return;
        QCOMPARE(m_view->hotkeyWarningText(), text);
        QTEST(m_view->bindButton().isVisible(), "bindButton");
        QTEST(m_view->toggleCommandRow().isVisible(), "toggleCommand");
    }

    void warningSitsUnderTheHotkeyRowAndFollowsTheDesktop()
    {
        m_app->fake.keys->globalKeysState = GlobalKeys::waiting;
        start();
        QVERIFY(!m_view->hotkeyWarning().isVisible());

        m_view->hotkeyRow().toggle().click();
        QTRY_VERIFY(m_view->hotkeyWarning().isVisible());
        auto* rows = qobject_cast<QVBoxLayout*>(m_view->hotkeyRow().parentWidget()->layout());
        QVERIFY(rows);
        const int at = rows->indexOf(&m_view->hotkeyRow());
        QCOMPARE(rows->itemAt(at + 1)->widget(), &m_view->hotkeyWarning());
        QVERIFY(qobject_cast<Divider*>(rows->itemAt(at + 2)->widget()));
        QCOMPARE(rows->itemAt(at + 3)->widget(), m_view->generalRow("Notifications"));

        // The desktop's answers show as they come, with nothing else changing.
        m_app->fake.keys->setGlobalKeys(GlobalKeys::notBound);
        QTRY_COMPARE(m_view->hotkeyWarningText(), "Shortcut not bound yet");
        m_app->fake.keys->setGlobalKeys(GlobalKeys::received);
        QTRY_VERIFY(!m_view->hotkeyWarning().isVisible());

        m_app->fake.keys->setGlobalKeys(GlobalKeys::notBound);
        QTRY_VERIFY(m_view->hotkeyWarning().isVisible());
        m_view->hotkeyRow().toggle().click();
        QTRY_VERIFY(!m_view->hotkeyWarning().isVisible());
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
        QVERIFY(m_view->hotkeyWarning().isVisible());
        QCOMPARE(m_view->bindButton().text(), "Bind…");

        QTest::mouseClick(&m_view->bindButton(), Qt::LeftButton);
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
        QVERIFY(m_view->copyCommandButton().isVisible());
        QGuiApplication::clipboard()->clear();

        QTest::mouseClick(&m_view->copyCommandButton(), Qt::LeftButton);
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
        QTEST(m_view->apiStatusText(), "text");
        QTEST(m_view->apiStatusSymbol().symbol(), "symbol");
        QTEST(m_view->apiStatusColor(), "color");
        QTEST(m_view->apiStatusSymbol().color(), "color");
        QCOMPARE(m_view->apiUnavailableReason().text(), reason);
        QCOMPARE(m_view->apiUnavailableReason().isVisibleTo(m_view.get()), !reason.isEmpty());
    }

    void lidStateFollowsTheMonitor()
    {
        m_app->fake.lid->closed = true;
        start();
        QCOMPARE(m_view->lidStateText(), "Closed");
        m_app->fake.lid->closed = false;
        m_app->fake.lid->send(LidMessage::stateChanged);
        QTRY_COMPARE(m_view->lidStateText(), "Open");
        m_app->fake.lid->closed = true;
        m_app->fake.lid->send(LidMessage::stateChanged);
        QTRY_COMPARE(m_view->lidStateText(), "Closed");
    }

    void noLidReadsOpen()
    {
        m_app->fake.lid->hasSource = false;
        start();
        QCOMPARE(m_view->lidStateText(), "Open");
    }

    void aboutShowsTheBuiltVersion()
    {
        QCoreApplication::setApplicationVersion("9.9.9");
        start();
        QCOMPARE(m_view->versionValue(), "v" STAYVANE_VERSION);
        QVERIFY(!m_view->versionValue().contains("9.9.9"));
    }
};

QTEST_MAIN(SettingsTabTest)
#include "test_settings_tab.moc"
