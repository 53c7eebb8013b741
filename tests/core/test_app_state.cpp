// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakePlatform.h"
#include "LogReader.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/SleepService.h"
#include "services/VirtualDisplayService.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using test::FakePlatform;
using test::LogReader;

namespace {

// What activation logs at once, and then as the assertions are answered.
const QStringList activationLines{"[INFO] Virtual display created: 1920x1080 @ 60Hz, displayID=1001",
                                  "[INFO] User activity simulation started (30s interval)",
                                  "[INFO] Activated: 1920x1080 @ 60Hz"};
const QStringList answerLines{
    "[INFO] Display sleep prevention enabled (id=101)", "[DEBUG] Display sleep prevention held by fake",
    "[INFO] System sleep prevention enabled (id=102)",  "[DEBUG] System sleep prevention held by fake",
    "[INFO] Lid sleep prevention enabled (id=103)",     "[DEBUG] Lid sleep prevention held by fake"};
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

    void storeSettings(const QByteArray& json)
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }

private Q_SLOTS:
    void init() { QFile::remove(settingsPath()); }

    void startsInactiveAndLogsItsStartLine()
    {
        FakePlatform fake;
        JsonSettingsStore store(settingsPath());
        LogReader log;
        AppState state(fake.platform, store);
        QVERIFY(!state.isActive());
        QCOMPARE(log.lines(), (QStringList{"[INFO] Clamshell monitoring started",
                                           "[INFO] Stayvane initialized (mode=manual)"}));
        QVERIFY(fake.power->calls.isEmpty());
        QVERIFY(!QFile::exists(settingsPath()));
    }

    void activationRules_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("startActive");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("active");

        // Answers to the assertions follow a manual or a lid activation.
        QTest::newRow("activate") << "manual" << false << "activate" << activationLines << true;
        QTest::newRow("activate while active does nothing")
            << "manual" << true << "activate" << QStringList() << true;
        QTest::newRow("deactivate") << "manual" << true << "deactivate"
                                    << (releaseLines + QStringList{"[INFO] Deactivated"}) << false;
        QTest::newRow("deactivate while inactive is silent")
            << "manual" << false << "deactivate" << QStringList() << false;
        QTest::newRow("auto: lid closed activates")
            << "auto" << false << "closed"
            << (QStringList{"[INFO] Auto mode: lid closed, activating..."} + activationLines) << true;
        QTest::newRow("auto: lid closed while active") << "auto" << true << "closed" << QStringList() << true;
        QTest::newRow("auto: lid opened deactivates (also after a manual activation)")
            << "auto" << true << "open"
            << (QStringList{"[INFO] Auto mode: lid opened, deactivating..."} + releaseLines +
                QStringList{"[INFO] Deactivated"})
            << false;
        QTest::newRow("auto: lid opened while inactive")
            << "auto" << false << "open" << QStringList() << false;
        QTest::newRow("manual: lid closed ignored")
            << "manual" << false << "closed" << QStringList() << false;
        QTest::newRow("manual: lid opened ignored") << "manual" << true << "open" << QStringList() << true;
    }

    void activationRules()
    {
        QFETCH(QString, mode);
        QFETCH(bool, startActive);
        QFETCH(QString, action);
        storeSettings(R"({"operationMode":")" + mode.toUtf8() + R"("})");
        FakePlatform fake;
        JsonSettingsStore store(settingsPath());
        AppState state(fake.platform, store);
        QCoreApplication::processEvents(); // the lid values queued at start (open)
        if (startActive) {
            state.activate();
            QTRY_VERIFY(!state.sleepService().isWaitingForAnswers());
        }
        LogReader log;
        QSignalSpy announced(&state, &ObservableObject::willChange);

        if (action == "activate")
            state.activate();
        else if (action == "deactivate")
            state.deactivate();
        else
            state.handleLidChange(action == "closed");

        QTEST(log.lines(), "lines");
        QTEST(state.isActive(), "active");
        if (action == "deactivate")
            QVERIFY(!announced.isEmpty()); // isActive is assigned even when it was false
        QFETCH(QStringList, lines);
        QFETCH(bool, active);
        const bool activates = !startActive && active;
        QTRY_VERIFY(!state.sleepService().isWaitingForAnswers());
        QCOMPARE(log.lines(), activates ? lines + answerLines : lines);
        QCOMPARE(state.isActive(), active); // the services' state confirms it
    }

    // Replies are applied as they arrive; one that comes after deactivation is not, and the
    // activation's notification waits for the answers and names what is not held.
    void activationAppliesAnswersAsTheyArrive()
    {
        FakePlatform fake;
        fake.power->answerByHand = true;
        JsonSettingsStore store(settingsPath());
        AppState state(fake.platform, store);
        SleepService& sleep = state.sleepService();
        state.activate();
        QVERIFY(state.isActive());
        QCOMPARE(sleep.unheldInhibitors().size(), 3);
        QCoreApplication::processEvents();
        QVERIFY(state.isActive());
        QVERIFY(fake.notify->posted.isEmpty());

        fake.power->answer(101);
        fake.power->answer(102, -13);
        QCoreApplication::processEvents();
        QVERIFY(fake.notify->posted.isEmpty());
        fake.power->answer(103);
        QTRY_COMPARE(fake.notify->posted.size(), 1);
        QCOMPARE(fake.notify->posted.first().second,
                 "Virtual display created (1920x1080 @ 60Hz). Not held: System sleep prevention.");
        QVERIFY(sleep.unheldInhibitors().contains("System sleep prevention not held: the fake refused it"));

        // Deactivated while answers are outstanding: nothing is held afterwards.
        state.deactivate();
        state.activate();
        state.deactivate();
        QVERIFY(fake.power->pending.empty());
        QVERIFY(fake.power->held.empty());
        QCoreApplication::processEvents();
        QVERIFY(!state.isActive());
        QCOMPARE(fake.notify->posted.last().first, "Stayvane Deactivated");
    }

    void activeStateFollowsWhatTheServicesHold()
    {
        FakePlatform fake;
        JsonSettingsStore store(settingsPath());
        AppState state(fake.platform, store);
        state.activate();
        QCoreApplication::processEvents();
        // Without the display only the sleep measures hold it active.
        state.virtualDisplayService().destroyDisplay();
        QCoreApplication::processEvents();
        QVERIFY(state.isActive());

        // Turning every measure off by hand leaves nothing held: inactive on the next turn.
        SleepService& sleep = state.sleepService();
        sleep.setPreventDisplaySleep(false);
        sleep.setPreventSystemSleep(false);
        sleep.setPreventScreenSaver(false);
        QVERIFY(state.isActive());
        sleep.setPreventAutoLock(false);
        sleep.setPreventLidSleep(false);
        QVERIFY(state.isActive());
        QSignalSpy announced(&state, &ObservableObject::willChange);
        QCoreApplication::processEvents();
        QVERIFY(!state.isActive());
        QVERIFY(!announced.isEmpty());

        // A refused assertion with the timer still running keeps it active.
        fake.power->displayStatus = -13;
        sleep.setPreventDisplaySleep(true);
        sleep.setPreventScreenSaver(true);
        QCoreApplication::processEvents();
        QVERIFY(state.isActive());
    }

    void changeIsAnnouncedBeforeItIsStored()
    {
        FakePlatform fake;
        JsonSettingsStore store(settingsPath());
        AppState state(fake.platform, store);
        QList<bool> seen;
        connect(&state, &ObservableObject::willChange, this, [&] { seen << state.isActive(); });
        state.activate();
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.first(), false);
    }

    void activationOnLaunchIsPostedAfterConstruction()
    {
        storeSettings(R"({"autoActivateOnLaunch":true})");
        FakePlatform fake;
        JsonSettingsStore store(settingsPath());
        LogReader log;
        QPointer<AppState> state = new AppState(fake.platform, store);
        QVERIFY(!state->isActive());
        QCoreApplication::processEvents();
        QVERIFY(state->isActive());
        QCOMPARE(log.lines().mid(0, 2), (QStringList{"[INFO] Clamshell monitoring started",
                                                     "[INFO] Stayvane initialized (mode=manual)"}));
        QVERIFY(log.lines().contains("[INFO] Activated: 1920x1080 @ 60Hz"));
        delete state;

        // A launch activation still queued when its AppState is gone does nothing.
        FakePlatform other;
        auto* doomed = new AppState(other.platform, store);
        delete doomed;
        QCoreApplication::processEvents();
        QVERIFY(other.power->calls.isEmpty());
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
    }

    void everySettingWriteSavesAllKeys()
    {
        QFETCH(QString, setting);
        FakePlatform fake;
        JsonSettingsStore store(settingsPath());
        AppState state(fake.platform, store);
        QSignalSpy announced(&state, &ObservableObject::willChange);
        if (setting == "showInDock")
            state.setShowInDock(state.showInDock());
        else if (setting == "hotkeyEnabled")
            state.setHotkeyEnabled(false);
        else if (setting == "notificationsEnabled")
            state.setNotificationsEnabled(false);
        else if (setting == "restoreLastConfig")
            state.setRestoreLastConfig(false);
        else if (setting == "autoActivateOnLaunch")
            state.setAutoActivateOnLaunch(true);
        else if (setting == "operationMode")
            state.setOperationMode(OperationMode::automatic);
        else if (setting == "triggerMedia")
            state.setTriggerEnabled(Trigger::media, true);
        else
            state.setDisplayConfig({2560, 1440, 120.0, false});
        QCOMPARE(announced.size(), 1);

        JsonSettingsStore reread(settingsPath());
        for (const QString& key :
             {settingsKey::operationMode, settingsKey::displayWidth, settingsKey::displayHeight,
              settingsKey::displayRefreshRate, settingsKey::displayHiDPI, settingsKey::notificationsEnabled,
              settingsKey::hotkeyEnabled, settingsKey::restoreLastConfig, settingsKey::showInDock,
              settingsKey::autoActivateOnLaunch, settingsKey::triggerMedia, settingsKey::triggerApps,
              settingsKey::triggerFullscreen})
            QVERIFY2(reread.value(key).has_value(), qPrintable(key));
        const AppSettings saved = AppSettings::load(reread);
        QCOMPARE(saved.displayConfig, state.displayConfig());
        QCOMPARE(saved.operationMode, state.operationMode());
        QCOMPARE(saved.autoActivateOnLaunch, state.autoActivateOnLaunch());
        QCOMPARE(saved.triggerMedia, state.isTriggerEnabled(Trigger::media));
    }

    // A trigger keeps the machine awake with the sleep service alone; the user turning it
    // off pauses the trigger until it has ended once, and a trigger ending leaves the user's
    // own activation (and its display) alone.
    void triggersAndHoldsKeepAwake()
    {
        FakePlatform fake;
        JsonSettingsStore store(settingsPath());
        AppState state(fake.platform, store);
        VirtualDisplayService& display = state.virtualDisplayService();
        state.setTriggerEnabled(Trigger::media, true);

        state.setTriggerState(Trigger::media, true, QStringLiteral("Firefox is playing"));
        QVERIFY(state.isActive());
        QVERIFY(!display.isDisplayCreated());
        QCOMPARE(state.keepAwakeSummary(), QStringLiteral("Active — Firefox is playing"));
        // No display was asked for: the notice does not claim the session cannot make one.
        QTRY_VERIFY(!fake.notify->posted.isEmpty() &&
                    fake.notify->posted.last() == qMakePair(QStringLiteral("Stayvane Activated"),
                                                            QStringLiteral("Sleep prevention enabled.")));

        state.deactivate();
        QVERIFY(!state.isActive());
        QVERIFY(state.reasons().isTriggerPaused(Trigger::media));
        state.setTriggerState(Trigger::media, true, QStringLiteral("Firefox is playing"));
        QVERIFY(!state.isActive());
        state.setTriggerState(Trigger::media, false, QString());
        state.setTriggerState(Trigger::media, true, QStringLiteral("Firefox is playing"));
        QVERIFY(state.isActive());

        state.activate(); // the user's own, which brings the display
        QVERIFY(display.isDisplayCreated());
        state.setTriggerState(Trigger::media, false, QString());
        QVERIFY(state.isActive());
        QVERIFY(display.isDisplayCreated());
        QCOMPARE(state.keepAwakeSummary(), QStringLiteral("Active"));

        const quint64 hold = state.holdWhile(QStringLiteral("make is running"));
        state.deactivate();
        QVERIFY(!state.isActive());
        state.releaseHold(hold);
        const quint64 second = state.holdWhile(QStringLiteral("rsync is running"));
        QVERIFY(state.isActive());
        QVERIFY(!display.isDisplayCreated());
        state.releaseHold(second);
        QVERIFY(!state.isActive());
        QTRY_VERIFY(!state.sleepService().holdsOrWaits());
    }

    // The timed activation runs out while a trigger holds: the display goes, the machine
    // stays awake for the trigger.
    void timedActivationEndingLeavesTheTrigger()
    {
        FakePlatform fake;
        JsonSettingsStore store(settingsPath());
        AppState state(fake.platform, store);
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
        QVERIFY(state.isActive());
        QVERIFY(!state.virtualDisplayService().isDisplayCreated());
        QCOMPARE(state.keepAwakeSummary(), QStringLiteral("Active — make is running"));
    }
};

QTEST_GUILESS_MAIN(AppStateTest)
#include "test_app_state.moc"
