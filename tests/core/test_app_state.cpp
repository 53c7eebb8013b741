// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "FakePlatform.h"
#include "LogReader.h"
#include "core/AppState.h"
#include "platform/lid/LidPlatform.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/SleepService.h"
#include "services/VirtualDisplayService.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using test::FakeApp;
using test::FakePlatform;
using test::LogReader;
using Notification = QPair<QString, QString>;

namespace {

// What activation logs at once, and then as the inhibitors are answered.
const QStringList activationLines{"[INFO] Virtual display created: 1920x1080 @ 60Hz, displayID=1001",
                                  "[INFO] User activity simulation started (30s interval)",
                                  "[INFO] Activated: 1920x1080 @ 60Hz"};
// Compared right after the activation lines, so the order counts: requests are numbered from 101
// in the order display, system, lid, and each answer logs its "enabled" line followed by the "held
// by" line.
const QStringList answerLines{
    "[INFO] Display sleep prevention enabled (id=101)", "[DEBUG] Display sleep prevention held by fake",
    "[INFO] System sleep prevention enabled (id=102)",  "[DEBUG] System sleep prevention held by fake",
    "[INFO] Lid sleep prevention enabled (id=103)",     "[DEBUG] Lid sleep prevention held by fake"};
// The whole list is compared, so this fixes the release order too: display and system assertions,
// the activity timer, the lid assertion, and the virtual display last.
const QStringList releaseLines{
    "[INFO] Display sleep prevention disabled (id=101)", "[INFO] System sleep prevention disabled (id=102)",
    "[INFO] User activity simulation stopped", "[INFO] Lid sleep prevention disabled (id=103)",
    "[INFO] Virtual display destroyed: displayID=1001"};

} // namespace

class AppStateTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString settingsPath() const { return m_dir.filePath("settings.json"); }

    // Call this before the AppState is built, since the tests rely on the state starting from
    // these values. Truncate drops whatever the file held, so the JSON given is its entire
    // content.
    void storeSettings(const QByteArray& json)
    {
        // The local QFile closes when the function returns, which flushes the JSON to disk before
        // a store opens the same path.
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so settings saved by one
    // row don't reach the next. A missing file is fine: remove then just returns false, and the
    // state starts from its defaults.
    void init() { QFile::remove(settingsPath()); }

    void startsInactiveAndLogsItsStartLine()
    {
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        LogReader log;
        AppState& state = app.start();
        QVERIFY(!state.reasons().isActive());
        QCOMPARE(log.lines(), (QStringList{"[INFO] Clamshell monitoring started",
                                           "[INFO] Stayvane initialized (mode=manual)"}));
        QVERIFY(fake.power->calls.isEmpty());
        QVERIFY(!QFile::exists(settingsPath()));
    }

    void activationRules_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("display"); // virtualDisplayOnActivation
        QTest::addColumn<bool>("startActive");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("active");

        const QStringList plainActivation{"[INFO] User activity simulation started (30s interval)",
                                          "[INFO] Activated without a virtual display"};
        // The lid monitor logs the new lid state once it has passed it on.
        const QString lidMoves{"[INFO] Clamshell state changed: closed"};
        const QStringList lidClosed{"[INFO] Auto mode: lid closed, activating...",
                                    "[INFO] Trigger: The lid is closed"};
        // Answers to the inhibitor requests follow a manual or a lid activation.
        QTest::newRow("activate") << "manual" << true << false << "activate" << activationLines << true;
        QTest::newRow("activate without the display switch")
            << "manual" << false << false << "activate" << plainActivation << true;
        QTest::newRow("activate while active does nothing")
            << "manual" << true << true << "activate" << QStringList() << true;
        QTest::newRow("deactivate") << "manual" << true << true << "deactivate"
                                    << (releaseLines + QStringList{"[INFO] Deactivated"}) << false;
        QTest::newRow("deactivate while inactive is silent")
            << "manual" << true << false << "deactivate" << QStringList() << false;
        QTest::newRow("auto: lid closed activates")
            << "auto" << true << false << "closed" << (lidClosed + activationLines + QStringList{lidMoves})
            << true;
        QTest::newRow("auto: lid closed activates without the display switch")
            << "auto" << false << false << "closed" << (lidClosed + plainActivation + QStringList{lidMoves})
            << true;
        QTest::newRow("auto: lid closed while active")
            << "auto" << true << true << "closed"
            << QStringList{"[INFO] Trigger: The lid is closed", lidMoves} << true;
        QTest::newRow("auto: lid opened deactivates (also after a manual activation)")
            << "auto" << true << true << "open"
            << (QStringList{"[INFO] Auto mode: lid opened, deactivating..."} + releaseLines +
                QStringList{"[INFO] Deactivated"})
            << false;
        QTest::newRow("auto: lid opened while inactive")
            << "auto" << true << false << "open" << QStringList() << false;
        QTest::newRow("manual: lid closed ignored")
            << "manual" << true << false << "closed" << QStringList{lidMoves} << false;
        QTest::newRow("manual: lid opened ignored")
            << "manual" << true << true << "open" << QStringList() << true;
    }

    void activationRules()
    {
        QFETCH(QString, mode);
        QFETCH(bool, display);
        QFETCH(bool, startActive);
        QFETCH(QString, action);
        storeSettings(R"({"operationMode":")" + mode.toUtf8() + R"(","virtualDisplayOnActivation":)" +
                      (display ? "true" : "false") + "}");
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        AppState& state = app.start();
        QCoreApplication::processEvents(); // the lid values queued at start (open)
        if (startActive) {
            state.activate();
            QTRY_VERIFY(!state.sleepService().isWaitingForAnswers());
        }
        LogReader log;

        if (action == "activate") {
            state.activate();
        } else if (action == "deactivate") {
            state.deactivate();
        } else {
            // The lid monitor re-reads the lid a turn after the message.
            fake.lid->closed = action == "closed";
            fake.lid->send(LidMessage::stateChanged);
            QCoreApplication::processEvents();
        }

        QTEST(log.lines(), "lines");
        QTEST(state.reasons().isActive(), "active");
        QFETCH(QStringList, lines);
        QFETCH(bool, active);
        const bool activates = !startActive && active;
        QTRY_VERIFY(!state.sleepService().isWaitingForAnswers());
        QCOMPARE(log.lines(), activates ? lines + answerLines : lines);
        QCOMPARE(state.reasons().isActive(), active); // the services' state confirms it
        QCOMPARE(state.virtualDisplayService().isDisplayCreated(), active && display);
    }

    // Replies are applied as they arrive; one that comes after deactivation is not, and the
    // activation's notification waits for the answers and names what is not held.
    void activationAppliesAnswersAsTheyArrive()
    {
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        fake.power->answerByHand = true;
        AppState& state = app.start();
        SleepService& sleep = state.sleepService();
        state.activate();
        QVERIFY(state.reasons().isActive());
        QCOMPARE(sleep.unheldInhibitors().size(), 3);
        QCoreApplication::processEvents();
        QVERIFY(state.reasons().isActive());
        QVERIFY(fake.notify->posted.isEmpty());

        fake.power->answer(101);
        fake.power->answer(102, -13);
        QCoreApplication::processEvents();
        QVERIFY(fake.notify->posted.isEmpty());
        fake.power->answer(103);
        QTRY_COMPARE(fake.notify->posted.size(), 1);
        QCOMPARE(fake.notify->posted.first().second, "Not held: System sleep prevention.");
        QVERIFY(sleep.unheldInhibitors().contains("System sleep prevention not held: the fake refused it"));

        // Deactivated while answers are outstanding: nothing is held afterwards.
        state.deactivate();
        state.activate();
        state.deactivate();
        QVERIFY(fake.power->pending.empty());
        QVERIFY(fake.power->held.empty());
        QCoreApplication::processEvents();
        QVERIFY(!state.reasons().isActive());
        QCOMPARE(fake.notify->posted.last().first, "Stayvane Deactivated");
    }

    void activeStateFollowsWhatTheServicesHold()
    {
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        AppState& state = app.start();
        state.activate();
        QCoreApplication::processEvents();
        // Turning every measure off by hand is the user turning keep-awake off, on the next turn.
        SleepService& sleep = state.sleepService();
        sleep.setPreventDisplaySleep(false);
        sleep.setPreventSystemSleep(false);
        sleep.setPreventScreenSaver(false);
        QVERIFY(state.reasons().isActive());
        sleep.setPreventAutoLock(false);
        sleep.setPreventLidSleep(false);
        QVERIFY(state.reasons().isActive());
        QSignalSpy announced(&state, &ObservableObject::willChange);
        QCoreApplication::processEvents();
        QVERIFY(!state.reasons().isActive());
        QVERIFY(!announced.isEmpty());

        // A measure turned on by hand is the user's activation, also with a refused inhibitor.
        fake.power->displayStatus = -13;
        sleep.setPreventDisplaySleep(true);
        sleep.setPreventScreenSaver(true);
        QCoreApplication::processEvents();
        QVERIFY(state.reasons().isActive());
    }

    // Activation and deactivation are announced in the turn they happen, for observers that
    // re-read a turn later.
    void changeIsAnnouncedAtOnce()
    {
        FakeApp app(settingsPath());
        AppState& state = app.start();
        QSignalSpy seen(&state, &ObservableObject::willChange);
        state.activate();
        QVERIFY(!seen.isEmpty());
        seen.clear();
        state.deactivate();
        QVERIFY(!seen.isEmpty());
    }

    void activationOnLaunchIsPostedAfterConstruction()
    {
        storeSettings(R"({"autoActivateOnLaunch":true,"virtualDisplayOnActivation":true})");
        FakeApp app(settingsPath());
        LogReader log;
        AppState& state = app.start();
        QVERIFY(!state.reasons().isActive());
        QCoreApplication::processEvents();
        QVERIFY(state.reasons().isActive());
        QCOMPARE(log.lines().mid(0, 2), (QStringList{"[INFO] Clamshell monitoring started",
                                                     "[INFO] Stayvane initialized (mode=manual)"}));
        QVERIFY(log.lines().contains("[INFO] Activated: 1920x1080 @ 60Hz"));
        app.state.reset();

        // A launch activation still queued when its AppState is gone does nothing.
        FakeApp other(settingsPath());
        other.start();
        other.state.reset();
        QCoreApplication::processEvents();
        QVERIFY(other.fake.power->calls.isEmpty());
    }

    // Leaving automatic mode while only the closed lid keeps awake lets the machine sleep.
    void leavingAutomaticModeWithTheLidClosedReleasesTheInhibitors()
    {
        storeSettings(R"({"operationMode":"auto"})");
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        fake.lid->closed = true;
        AppState& state = app.start();
        QTRY_VERIFY(state.reasons().isActive());
        QTRY_COMPARE(fake.power->held.size(), size_t(3));

        state.setTriggerEnabled(Trigger::lid, false);
        QVERIFY(!state.reasons().isActive());
        QVERIFY(fake.power->held.empty());
        QVERIFY(!fake.lid->lidSwitchHeld);
    }

    void everySettingWriteSavesAllKeys_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("showInDock unchanged") << "showInDock";
        QTest::newRow("hotkeyEnabled") << "hotkeyEnabled";
        QTest::newRow("notificationsEnabled") << "notificationsEnabled";
        QTest::newRow("restoreLastConfig") << "restoreLastConfig";
        QTest::newRow("autoActivateOnLaunch") << "autoActivateOnLaunch";
        QTest::newRow("operationMode") << "operationMode";
        QTest::newRow("displayConfig") << "displayConfig";
        QTest::newRow("triggerMedia") << "triggerMedia";
        QTest::newRow("virtualDisplayOnActivation") << "virtualDisplayOnActivation";
        QTest::newRow("notifyAutomaticRows") << "notifyAutomaticRows";
    }

    void everySettingWriteSavesAllKeys()
    {
        QFETCH(QString, setting);
        FakeApp app(settingsPath());
        AppState& state = app.start();
        QSignalSpy announced(&state, &ObservableObject::willChange);
        if (setting == "showInDock")
            state.setShowInTaskbar(state.showInTaskbar());
        else if (setting == "hotkeyEnabled")
            state.setHotkeyEnabled(false);
        else if (setting == "notificationsEnabled")
            state.setNotificationsEnabled(false);
        else if (setting == "restoreLastConfig")
            state.setRestoreLastConfig(false);
        else if (setting == "autoActivateOnLaunch")
            state.setAutoActivateOnLaunch(true);
        else if (setting == "operationMode")
            state.setTriggerEnabled(Trigger::lid, true);
        else if (setting == "triggerMedia")
            state.setTriggerEnabled(Trigger::media, true);
        else if (setting == "virtualDisplayOnActivation")
            state.setVirtualDisplayOnActivation(true);
        else if (setting == "notifyAutomaticRows")
            state.setNotifyAutomaticRows(true);
        else
            state.setDisplayConfig({2560, 1440, 120.0, false});
        // Announced before it is stored (the mode and a trigger also through the reasons).
        QVERIFY(!announced.isEmpty());

        JsonSettingsStore reread(settingsPath());
        for (const QString& key :
             {QStringLiteral("operationMode"), QStringLiteral("displayWidth"),
              QStringLiteral("displayHeight"), QStringLiteral("displayRefreshRate"),
              QStringLiteral("displayHiDPI"), QStringLiteral("notificationsEnabled"),
              QStringLiteral("hotkeyEnabled"), QStringLiteral("restoreLastConfig"),
              QStringLiteral("showInDock"), QStringLiteral("autoActivateOnLaunch"),
              QStringLiteral("triggerMedia"), QStringLiteral("triggerApps"),
              QStringLiteral("triggerFullscreen"), QStringLiteral("triggerScreen"),
              QStringLiteral("triggerRemoteSession"), QStringLiteral("virtualDisplayOnActivation"),
              QStringLiteral("notifyAutomaticRows")})
            QVERIFY2(reread.value(key).has_value(), qPrintable(key));
        const AppSettings saved = AppSettings::load(reread);
        QCOMPARE(saved.displayConfig(), state.displayConfig());
        QCOMPARE(saved.automaticMode, state.isTriggerEnabled(Trigger::lid));
        QCOMPARE(saved.autoActivateOnLaunch, state.autoActivateOnLaunch());
        QCOMPARE(saved.triggerMedia, state.isTriggerEnabled(Trigger::media));
        QCOMPARE(saved.virtualDisplayOnActivation, state.virtualDisplayOnActivation());
        QCOMPARE(saved.notifyAutomaticRows, state.notifyAutomaticRows());
    }

    // A trigger keeps the machine awake with the sleep service alone; the user turning it
    // off pauses the trigger until it has ended once, and a trigger ending leaves the user's
    // own activation (and its display) alone.
    void triggersAndHoldsKeepAwake()
    {
        storeSettings(R"({"virtualDisplayOnActivation":true})");
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        AppState& state = app.start();
        VirtualDisplayService& display = state.virtualDisplayService();
        state.setTriggerEnabled(Trigger::media, true);

        fake.media->play(QStringLiteral("Firefox"));
        QTRY_VERIFY(state.reasons().isActive());
        QVERIFY(!display.isDisplayCreated());
        QCOMPARE(state.reasons().summary(), QStringLiteral("Active — Firefox is playing"));
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(fake.notify->posted.isEmpty()); // an automatic row is quiet

        state.deactivate();
        QVERIFY(!state.reasons().isActive());
        QVERIFY(state.reasons().isTriggerPaused(Trigger::media));
        fake.media->stopPlaying();
        QTRY_VERIFY(!state.reasons().isTriggerHolding(Trigger::media));
        QVERIFY(!state.reasons().isActive());
        fake.media->play(QStringLiteral("Firefox"));
        QTRY_VERIFY(state.reasons().isActive());

        state.activate(); // the user's own, which brings the display
        QVERIFY(display.isDisplayCreated());
        fake.media->stopPlaying();
        QTRY_VERIFY(!state.reasons().isTriggerHolding(Trigger::media));
        QVERIFY(state.reasons().isActive());
        QVERIFY(display.isDisplayCreated());
        QCOMPARE(state.reasons().summary(), QStringLiteral("Active"));

        const quint64 hold = state.holdWhile(QStringLiteral("make is running"));
        state.deactivate();
        QVERIFY(!state.reasons().isActive());
        state.releaseHold(hold);
        const quint64 second = state.holdWhile(QStringLiteral("rsync is running"));
        QVERIFY(state.reasons().isActive());
        QVERIFY(!display.isDisplayCreated());
        state.releaseHold(second);
        QVERIFY(!state.reasons().isActive());
        QTRY_VERIFY(state.sleepService().systemSleepStatus().state == InhibitorStatus::State::off);
    }

    // The timed activation runs out while a trigger holds: the display goes, the machine
    // stays awake for the trigger.
    void timedActivationEndingLeavesTheTrigger()
    {
        storeSettings(R"({"virtualDisplayOnActivation":true})");
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        AppState& state = app.start();
        // The running-apps watcher finds make.
        fake.processes->processes = {
            {QStringLiteral("make"), QStringLiteral("make"), QStringLiteral("make"), {}}};
        state.setTriggerAppNames({QStringLiteral("make")});
        state.setTriggerEnabled(Trigger::apps, true);
        fake.processes->answer();
        QTRY_VERIFY(state.reasons().isTriggerHolding(Trigger::apps));
        state.activateFor(std::chrono::seconds(1));
        QVERIFY(state.virtualDisplayService().isDisplayCreated());
        QTRY_VERIFY_WITH_TIMEOUT(!state.reasons().isUserActive(), 5000);
        QVERIFY(state.reasons().isActive());
        QVERIFY(!state.virtualDisplayService().isDisplayCreated());
        QCOMPARE(state.reasons().summary(), QStringLiteral("Active — make is running"));
    }

    // The user's own activation is announced; an automatic row starting or stopping is not,
    // unless asked for: then once each way, quietly, naming the reason.
    void automaticRowsAreQuiet_data()
    {
        QTest::addColumn<bool>("notify");
        QTest::addColumn<QList<Notification>>("posted");
        QTest::newRow("by default") << false << QList<Notification>{};
        QTest::newRow("asked for") << true
                                   << QList<Notification>{
                                          {"Keeping awake: VLC media player is playing", ""},
                                          {"No longer keeping awake: VLC media player is playing",
                                           "Normal sleep behavior restored."}};
    }
    void automaticRowsAreQuiet()
    {
        QFETCH(bool, notify);
        QFETCH(QList<Notification>, posted);
        storeSettings(notify ? R"({"notifyAutomaticRows":true})" : "{}");
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        AppState& state = app.start();
        state.setTriggerEnabled(Trigger::media, true);
        const QString player = QStringLiteral("VLC media player");
        // Each notice is let out before the next change (three a second at most).
        for (int cycle = 0; cycle < 3; ++cycle) {
            fake.media->play(player);
            QTRY_VERIFY(state.reasons().isActive());
            QTRY_COMPARE(fake.notify->posted.size(), notify ? 2 * cycle + 1 : 0);
            fake.media->stopPlaying();
            QTRY_VERIFY(!state.reasons().isActive());
            QTRY_COMPARE(fake.notify->posted.size(), notify ? 2 * cycle + 2 : 0);
        }
        QVERIFY(test::waitForEventLoopTurns());
        QCOMPARE(fake.notify->posted.size(), notify ? 6 : 0);
        QCOMPARE(fake.notify->posted.mid(0, 2), posted);
        QVERIFY(!fake.notify->postedQuietly.contains(false));

        // While the user keeps awake too, a row's end says that keep-awake stays on.
        fake.notify->posted.clear();
        state.activate();
        QTRY_COMPARE(fake.notify->posted.size(), 1);
        fake.media->play(player);
        QTRY_VERIFY(state.reasons().isTriggerHolding(Trigger::media));
        fake.media->stopPlaying();
        QTRY_VERIFY(!state.reasons().isTriggerHolding(Trigger::media));
        state.deactivate();
        const auto titles = [&fake] {
            QStringList shown;
            for (const Notification& notice : std::as_const(fake.notify->posted))
                shown << notice.first;
            return shown;
        };
        QTRY_VERIFY(titles().contains("Stayvane Deactivated"));
        QVERIFY(test::waitForEventLoopTurns());
        QCOMPARE(titles().first(), QStringLiteral("Stayvane Activated"));
        if (!notify)
            QVERIFY(!titles().contains("No longer keeping awake: VLC media player is playing"));
        else
            QTRY_VERIFY(fake.notify->posted.contains(Notification(
                "No longer keeping awake: VLC media player is playing", "Keep-awake stays on.")));
    }
};

// Runs with a QCoreApplication and no GUI, which is enough for the event loop the tests turn.
QTEST_GUILESS_MAIN(AppStateTest)
#include "test_app_state.moc"
