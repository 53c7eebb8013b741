// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "Named.h"
#include "core/AppState.h"
#include "services/AppRunningWatcher.h"
#include "services/FullscreenWatcher.h"
#include "services/RemoteSessionWatcher.h"
#include "services/ScreenConnectedWatcher.h"
#include "services/SleepService.h"
#include "services/SystemMonitorService.h"
#include "services/VirtualDisplayService.h"
#include "views/AppListEditor.h"
#include "views/AwakeTabView.h"
#include "views/CompactToggleStyle.h"
#include "views/OptionRow.h"
#include "views/TextLabel.h"

#include <QTest>

using namespace stayvane;
using test::FakeApp;
using test::named;

Q_DECLARE_METATYPE(FocusSupport)

namespace {

RunningProcess named(const QString& name)
{
    return {name, name, name, {}};
}

} // namespace

class TriggerWiringTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both triggers cost nothing until switched on: no listing, no window followed.
    void offByDefault()
    {
        FakeApp app;
        app.store.setStringList(QStringLiteral("triggerAppNames"), {QStringLiteral("make")});
        AppState& state = app.start();
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(!state.isTriggerEnabled(Trigger::apps));
        QVERIFY(!state.isTriggerEnabled(Trigger::fullscreen));
        QCOMPARE(app.fake.processes->listings, 0);
        QVERIFY(!state.appRunningWatcher().isChecking());
        QVERIFY(!app.fake.focus->handler);
    }

    void aListedAppKeepsAwakeWhileItRuns()
    {
        FakeApp app;
        app.fake.processes->processes = {named("bash"), named("make")};
        AppState& state = app.start();
        state.setTriggerAppNames({QStringLiteral("make")});
        state.setTriggerEnabled(Trigger::apps, true);
        app.fake.processes->answer();
        QTRY_COMPARE(state.reasons().summary(), QStringLiteral("Active — make is running"));
        QVERIFY(state.reasons().isActive());
        QVERIFY(state.sleepService().preventSystemSleep());

        app.fake.processes->processes = {named("bash")};
        state.appRunningWatcher().refreshRunningExecutables();
        app.fake.processes->answer();
        QTRY_COMPARE(state.reasons().summary(), QStringLiteral("Idle"));
        QVERIFY(!state.reasons().isActive());
    }

    void aFullscreenWindowKeepsAwakeWhileFocused()
    {
        FakeApp app;
        AppState& state = app.start();
        state.setTriggerEnabled(Trigger::fullscreen, true);
        app.fake.focus->focus({true, QStringLiteral("Totem"), false});
        QTRY_COMPARE(state.reasons().summary(), QStringLiteral("Active — Totem is fullscreen"));
        app.fake.focus->focus({false, QStringLiteral("Totem"), false});
        QTRY_COMPARE(state.reasons().summary(), QStringLiteral("Idle"));

        // Switched off, a fullscreen window is no reason.
        state.setTriggerEnabled(Trigger::fullscreen, false);
        QVERIFY(!app.fake.focus->handler);
    }

    // The row's switch makes the system monitor sample, what is busy names the reason in
    // the header, the inhibitors and the row, and the quiet time from the settings ends it.
    void aBusyMachineKeepsAwakeUntilQuiet()
    {
        FakeApp app;
        app.store.setInteger(QStringLiteral("busyQuietSeconds"), 1);
        app.store.setInteger(QStringLiteral("busyProcessorPercent"), 0);
        AppState& state = app.start();
        SystemMonitorService& monitor = state.systemMonitorService();
        AwakeTabView view(state);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!monitor.isWatched());
        QCOMPARE(named<OptionRow>(view, "busyTriggerRow").titleLabel().text(),
                 QStringLiteral("Until the job is done"));

        QTest::mouseClick(&named<OptionRow>(view, "busyTriggerRow").toggle(), Qt::LeftButton);
        QVERIFY(state.isTriggerEnabled(Trigger::busy));
        QVERIFY(monitor.isWatched());
        app.fake.sysInfo->networkReceived += 2 * 1024 * 1024 * SystemMonitorService::rateIntervalSeconds;
        monitor.refresh();
        QTRY_COMPARE(state.reasons().summary(), QStringLiteral("Active — Downloading: 2.0 MB/s"));
        QCOMPARE(state.inhibitorReason(), QStringLiteral("Stayvane: Downloading: 2.0 MB/s"));
        QTRY_COMPARE(named<OptionRow>(view, "busyTriggerRow").subtitleLabel().text(),
                     QStringLiteral("Downloading: 2.0 MB/s"));

        monitor.refresh();
        QVERIFY(state.reasons().isActive());
        QTRY_COMPARE(state.reasons().summary(), QStringLiteral("Idle"));
        QTRY_COMPARE(named<OptionRow>(view, "busyTriggerRow").subtitleLabel().text(),
                     AwakeTabView::busyTriggerSubtitle);

        QTest::mouseClick(&named<OptionRow>(view, "busyTriggerRow").toggle(), Qt::LeftButton);
        QVERIFY(!monitor.isWatched());
        QVERIFY(app.store.boolForKey(QStringLiteral("triggerBusy")) == std::optional(false));
    }

    // The switches and the list come back at the next start, and what holds then counts
    // at once.
    void switchesAndListAreStored()
    {
        FakeApp app;
        app.fake.focus->window = {true, QStringLiteral("mpv"), false};
        {
            AppState& state = app.start();
            state.setTriggerAppNames({QStringLiteral("make"), QStringLiteral("rsync")});
            state.setTriggerEnabled(Trigger::apps, true);
            state.setTriggerEnabled(Trigger::fullscreen, true);
            app.state.reset();
        }
        app.fake.processes->listings = 0;
        AppState& state = app.start();
        QCOMPARE(state.triggerAppNames(), (QStringList{"make", "rsync"}));
        QVERIFY(state.isTriggerEnabled(Trigger::apps));
        QVERIFY(state.appRunningWatcher().isChecking());
        QCOMPARE(app.fake.processes->listings, 1);
        QTRY_COMPARE(state.reasons().summary(), QStringLiteral("Active — mpv is fullscreen"));
    }

    // The row names the screen in the tab, the summary and the inhibitors; our own virtual
    // display, once shown, is no screen of the user's.
    void aConnectedScreenKeepsAwake()
    {
        FakeApp app;
        app.fake.display->systemName = QStringLiteral("Meta-1");
        app.fake.screens->screens = {{"eDP-1", "eDP-1", "", 0, 0}};
        AppState& state = app.start();
        AwakeTabView view(state);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(named<OptionRow>(view, "screenTriggerRow").titleLabel().text(),
                 QStringLiteral("While a screen is connected"));
        QVERIFY(!app.fake.screens->handler);

        QTest::mouseClick(&named<OptionRow>(view, "screenTriggerRow").toggle(), Qt::LeftButton);
        QVERIFY(state.isTriggerEnabled(Trigger::screen));
        QCOMPARE(app.store.boolForKey(QStringLiteral("triggerScreen")), std::optional<bool>(true));
        QCOMPARE(state.reasons().summary(), QStringLiteral("Idle"));
        app.fake.screens->connect({{"eDP-1", "eDP-1", "", 0, 0}, {"DP-2", "DP-2", "DELL U2720Q", 0, 0}});
        QTRY_COMPARE(state.reasons().summary(), QStringLiteral("Active — DELL U2720Q is connected"));
        QCOMPARE(state.inhibitorReason(), QStringLiteral("Stayvane: DELL U2720Q is connected"));
        QTRY_COMPARE(named<OptionRow>(view, "screenTriggerRow").subtitleLabel().text(),
                     QStringLiteral("DELL U2720Q is connected"));

        app.fake.screens->connect({{"eDP-1", "eDP-1", "", 0, 0}});
        QTRY_COMPARE(state.reasons().summary(), QStringLiteral("Idle"));
        QVERIFY(!state.virtualDisplayService().createDisplay(state.displayConfig(), false));
        app.fake.screens->connect({{"eDP-1", "eDP-1", "", 0, 0}, {"Meta-1", "Meta-1", "", 0, 0}});
        QTRY_COMPARE(state.virtualDisplayService().systemName(), QStringLiteral("Meta-1"));
        QTRY_VERIFY(!state.screenWatcher().isHolding());
        QVERIFY(!state.reasons().triggerCounts(Trigger::screen));
    }

    // The row names the peer in the tab, the summary and the inhibitors.
    void aRemoteSessionKeepsAwake()
    {
        FakeApp app;
        AppState& state = app.start();
        AwakeTabView view(state);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(named<OptionRow>(view, "remoteTriggerRow").titleLabel().text(),
                 QStringLiteral("While someone is connected"));
        QVERIFY(!app.fake.remoteSessions->handler);

        QTest::mouseClick(&named<OptionRow>(view, "remoteTriggerRow").toggle(), Qt::LeftButton);
        QVERIFY(state.isTriggerEnabled(Trigger::remoteSession));
        QCOMPARE(app.store.boolForKey(QStringLiteral("triggerRemoteSession")), std::optional<bool>(true));
        app.fake.remoteSessions->open({{RemoteSession::Kind::ssh, "10.0.0.5", "logind c2"}});
        QTRY_COMPARE(state.reasons().summary(), QStringLiteral("Active — SSH from 10.0.0.5"));
        QCOMPARE(state.inhibitorReason(), QStringLiteral("Stayvane: SSH from 10.0.0.5"));
        QTRY_COMPARE(named<OptionRow>(view, "remoteTriggerRow").subtitleLabel().text(),
                     QStringLiteral("SSH from 10.0.0.5"));

        app.fake.remoteSessions->open({});
        QTRY_COMPARE(state.reasons().summary(), QStringLiteral("Idle"));
        QTRY_COMPARE(named<OptionRow>(view, "remoteTriggerRow").subtitleLabel().text(),
                     AwakeTabView::remoteTriggerSubtitle);
        QTest::mouseClick(&named<OptionRow>(view, "remoteTriggerRow").toggle(), Qt::LeftButton);
        QVERIFY(!app.fake.remoteSessions->handler);
    }

    void awakeTabShowsTheRows_data()
    {
        QTest::addColumn<FocusSupport>("support");
        QTest::addColumn<bool>("switchable");
        QTest::addColumn<QString>("fullscreenSubtitle");
        QTest::newRow("X11") << FocusSupport::supported << true << "Totem is fullscreen";
        QTest::newRow("Wayland")
            << FocusSupport::notOnWayland << false
            << "Not available on Wayland: the desktop does not tell which window is fullscreen";
    }
    void awakeTabShowsTheRows()
    {
        QFETCH(FocusSupport, support);
        QFETCH(bool, switchable);
        QFETCH(QString, fullscreenSubtitle);
        FakeApp app;
        app.fake.focus->supportHere = support;
        app.fake.focus->window = {true, QStringLiteral("Totem"), false};
        app.fake.processes->processes = {named("make")};
        AppState& state = app.start();
        AwakeTabView view(state);
        view.resize(288, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QCOMPARE(named<OptionRow>(view, "appsTriggerRow").titleLabel().text(),
                 QStringLiteral("While these apps run"));
        QCOMPARE(named<OptionRow>(view, "fullscreenTriggerRow").titleLabel().text(),
                 QStringLiteral("When a fullscreen window is focused"));
        QVERIFY(!named<OptionRow>(view, "appsTriggerRow").toggle().isOn());
        QCOMPARE(named<OptionRow>(view, "fullscreenTriggerRow").toggle().isEnabled(), switchable);

        state.setTriggerAppNames({QStringLiteral("make")});
        QTest::mouseClick(&named<OptionRow>(view, "appsTriggerRow").toggle(), Qt::LeftButton);
        QVERIFY(state.isTriggerEnabled(Trigger::apps));
        app.fake.processes->answer();
        QTRY_COMPARE(named<OptionRow>(view, "appsTriggerRow").subtitleLabel().text(),
                     QStringLiteral("make is running"));

        QTest::mouseClick(&named<OptionRow>(view, "fullscreenTriggerRow").toggle(), Qt::LeftButton);
        QTRY_COMPARE(named<OptionRow>(view, "fullscreenTriggerRow").subtitleLabel().text(),
                     fullscreenSubtitle);
        QCOMPARE(state.fullscreenWatcher().isEnabled(), switchable);
        QCOMPARE(named<OptionRow>(view, "fullscreenTriggerRow").toggle().isOn(), switchable);

        // Long texts and names wrap or are cut: the tab never grows wider than the panel.
        state.setTriggerAppNames(
            {QStringLiteral("make"), QStringLiteral("a-program-with-a-name-far-too-long-to-show")});
        QTRY_COMPARE(named<AppListEditor>(view, "appListEditor").shownNames().size(), 2);
        QVERIFY2(view.minimumSizeHint().width() <= 288,
                 qPrintable(QString::number(view.minimumSizeHint().width())));
    }
};

QTEST_MAIN(TriggerWiringTest)
#include "test_trigger_wiring.moc"
