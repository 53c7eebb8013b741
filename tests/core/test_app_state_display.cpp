// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "FakePlatform.h"
#include "LogReader.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/NotificationService.h"
#include "services/SleepService.h"
#include "services/VirtualDisplayService.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

using namespace stayvane;
using namespace stayvane::test;

namespace {

using Notification = QPair<QString, QString>;

// Title and text expected when the display was created and every assertion is held; a refused
// assertion or a missing display changes the text.
const Notification activated{"Stayvane Activated",
                             "Virtual display created (1920x1080 @ 60Hz). Sleep prevention enabled."};
const Notification deactivated{"Stayvane Deactivated",
                               "Virtual display removed. Normal sleep behavior restored."};

} // namespace

// How the virtual display and the notifications take part in activation.
class AppStateDisplayTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Lies in a temporary directory that is deleted together with the test object.
    QString settingsPath() const { return m_dir.filePath("settings.json"); }

    // Replaces the whole file; the state under test has to be built afterwards to start from it.
    void storeSettings(const QByteArray& json)
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }

private Q_SLOTS:
    // Each activation here asks for the display.
    void init() { storeSettings(R"({"virtualDisplayOnActivation":true})"); }

    void startHandsOverNotificationSettingAndAsksPermission_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing stored") << QByteArray("{}") << true;
        QTest::newRow("muted") << QByteArray(R"({"notificationsEnabled":false})") << false;
    }
    void startHandsOverNotificationSettingAndAsksPermission()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, enabled);
        storeSettings(settings);
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        LogReader log;

        AppState& state = app.start();

        QCOMPARE(state.notificationService().isEnabled(), enabled);
        QCOMPARE(fake.notify->authorizationRequests, 1);
        QTRY_VERIFY(log.contains("[INFO] Notification auth granted: true"));
        QVERIFY(fake.display->calls.isEmpty());
    }

    void activationCreatesPlainDisplayAndNotifies()
    {
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        AppState& state = app.start();
        QVERIFY(state.displayConfig().hiDPI);

        state.activate();

        QVERIFY(state.virtualDisplayService().isDisplayCreated());
        QCOMPARE(fake.display->lastSettings.hiDPI, false);
        // Told once every inhibitor request is answered.
        QVERIFY(fake.notify->posted.isEmpty());
        QTRY_COMPARE(fake.notify->posted, QList<Notification>{activated});

        state.deactivate();
        state.deactivate();

        QVERIFY(!state.virtualDisplayService().isDisplayCreated());
        QCOMPARE(fake.display->liveDisplays, 0);
        // The state's notification replaces the one shown before, once that was shown.
        QTRY_COMPARE(fake.notify->posted, (QList<Notification>{activated, deactivated}));
        QCOMPARE(fake.notify->replacedIds, (QList<uint>{0, 1}));
    }

    // The deactivation notice speaks of the display only when there was one to remove.
    void deactivationNoticeSaysWhatWasReleased_data()
    {
        QTest::addColumn<bool>("displayAvailable");
        QTest::addColumn<bool>("removeDisplayFirst");
        QTest::addColumn<QString>("text");
        QTest::newRow("with a display") << true << false << deactivated.second;
        QTest::newRow("display removed before") << true << true << "Normal sleep behavior restored.";
        QTest::newRow("no display in this session") << false << false << "Normal sleep behavior restored.";
    }
    void deactivationNoticeSaysWhatWasReleased()
    {
        QFETCH(bool, displayAvailable);
        QFETCH(bool, removeDisplayFirst);
        QFETCH(QString, text);
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        fake.display->available = displayAvailable;
        AppState& state = app.start();
        state.activate();
        QVERIFY(state.reasons().isActive());
        if (removeDisplayFirst)
            state.virtualDisplayService().destroyDisplay();
        state.deactivate();
        QCOMPARE(fake.notify->posted.last(), Notification("Stayvane Deactivated", text));
    }

    void displayFailureDeactivatesAndReports_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("detail");
        QTest::newRow("descriptor refused") << "create"
                                            << "Failed to create virtual display.";
        QTest::newRow("settings refused") << "apply"
                                          << "Failed to apply virtual display settings.";
    }
    void displayFailureDeactivatesAndReports()
    {
        QFETCH(QString, fault);
        QFETCH(QString, detail);
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        AppState& state = app.start();
        fake.display->createFails = fault == "create";
        fake.display->applyFails = fault == "apply";
        LogReader log;

        state.activate();

        QVERIFY(!state.reasons().isActive());
        QCOMPARE(fake.display->liveDisplays, 0);
        QVERIFY(fake.power->calls.isEmpty()); // sleep prevention is never asked for
        QCOMPARE(log.lines(), QStringList{"[ERROR] Activation failed: " + detail});
        QCOMPARE(fake.notify->posted,
                 QList<Notification>({{"Stayvane Error", "Failed to activate: " + detail}}));
        QCoreApplication::processEvents();
        QVERIFY(!state.reasons().isActive());
    }

    // A session with no way to make a virtual display (Wayland without evdi, nothing that
    // takes an idle inhibitor) still keeps the machine awake through logind, and says so
    // at start, in what the sleep service holds and on activation.
    void unavailableDisplayActivatesWithSleepPreventionOnly()
    {
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        fake.display->available = false;
        fake.power->displayStatus = -ENOENT;
        LogReader log;
        AppState& state = app.start();
        const QString limitation =
            "Virtual display unavailable: no virtual display backend works in this session";
        QVERIFY(log.contains("[INFO] " + limitation));
        const auto sleepLimitations = [&state] { return state.sleepService().unheldInhibitors(); };
        QCOMPARE(sleepLimitations(), QStringList());
        log.reset();

        state.activate();

        QVERIFY(state.reasons().isActive());
        QVERIFY(fake.display->calls.isEmpty());
        QVERIFY(fake.power->calls.contains("create display"));
        QTRY_VERIFY(state.sleepService().systemInhibitorID() != 0);
        QTRY_COMPARE(sleepLimitations(),
                     QStringList{"Display sleep prevention not held: the fake refused it"});
        QVERIFY(log.contains("[INFO] Activated without a virtual display"));
        QTRY_COMPARE(fake.notify->posted,
                     QList<Notification>(
                         {{"Stayvane Activated",
                           "Not held: Display sleep prevention. No virtual display in this session."}}));
        QCoreApplication::processEvents();
        QVERIFY(state.reasons().isActive());

        state.deactivate();
        QVERIFY(!state.reasons().isActive());
        QCOMPARE(state.sleepService().systemInhibitorID(), 0u);
        QCOMPARE(sleepLimitations(), QStringList());
    }

    void mutingStopsNotificationsAtOnce()
    {
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        AppState& state = app.start();

        state.setNotificationsEnabled(false);
        QVERIFY(!state.notificationService().isEnabled());
        state.activate();
        QVERIFY(fake.notify->posted.isEmpty());

        state.setNotificationsEnabled(true);
        state.deactivate();
        QCOMPARE(fake.notify->posted, QList<Notification>{deactivated});
    }

    // The system ending the display ends the display alone: keep-awake goes on with the
    // sleep measures, and nothing is announced until it ends.
    void displayEndedBySystemLeavesKeepAwake()
    {
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        AppState& state = app.start();
        state.activate();
        QTRY_COMPARE(fake.notify->posted, QList<Notification>{activated});

        fake.display->terminateCurrent();

        QTRY_VERIFY(!state.virtualDisplayService().isDisplayCreated());
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(state.reasons().isActive());
        QCOMPARE(fake.notify->posted, QList<Notification>{activated});
        state.deactivate();
        QTRY_COMPARE(fake.notify->posted.last(),
                     Notification("Stayvane Deactivated", "Normal sleep behavior restored."));
    }

    // The Display tab's own display keeps nothing awake, and keep-awake ending leaves it.
    void displayTabDisplayIsNotKeepAwake()
    {
        FakeApp app(settingsPath());
        FakePlatform& fake = app.fake;
        AppState& state = app.start();
        VirtualDisplayService& display = state.virtualDisplayService();
        QCOMPARE(display.createDisplay(state.displayConfig(), true), std::nullopt);
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(!state.reasons().isActive());

        state.activate(); // asks for a display: the one there is serves
        QCOMPARE(fake.display->calls.filter("create").size(), 1);
        state.deactivate();
        QVERIFY(!state.reasons().isActive());
        QVERIFY(display.isDisplayCreated());
        state.deactivateForQuit();
        QVERIFY(!display.isDisplayCreated());
    }
};

// No GUI application is needed, as the display is a fake.
QTEST_GUILESS_MAIN(AppStateDisplayTest)
#include "test_app_state_display.moc"
