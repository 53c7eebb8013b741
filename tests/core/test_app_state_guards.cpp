// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "LogReader.h"
#include "services/SystemMonitorService.h"

#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

PowerConditionSettings withLidMinutes(PowerConditionSettings conditions, int minutes)
{
    conditions.lidClosedOnBatteryMinutes = minutes;
    return conditions;
}

void closeLid(FakeApp& app, bool closed)
{
    app.fake.lid->closed = closed;
    app.fake.lid->send(LidMessage::stateChanged);
}

} // namespace

// The guards through AppState: what they watch and when, what they let go of, and what
// comes back.
class AppStateGuardsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Automatic mode in a bag: the screens are looked at only once the lid is closed on
    // battery; when the time is up keep-awake and the lid switch lock go, and power brings
    // both back. A length shortened while the clock runs counts from when the lid closed.
    void lidClosedOnBatteryLetsGo()
    {
        FakeApp app;
        AppState& state = app.start();
        state.setTriggerEnabled(Trigger::lid, true);
        QVERIFY(app.fake.lid->lidSwitchHeld);
        app.fake.powerSource->onBattery(70.0);
        QVERIFY(waitForEventLoopTurns());
        QVERIFY(!app.fake.screens->handler);

        closeLid(app, true);
        QTRY_VERIFY(state.reasons().isInBag());
        QVERIFY(app.fake.screens->handler);
        QVERIFY(state.reasons().isActive());
        QVERIFY(waitForEventLoopTurns());
        QVERIFY(state.reasons().isActive()); // 15 minutes are not up
        LogReader log;

        state.setPowerConditions(withLidMinutes(state.powerConditions(), 0));
        QTRY_VERIFY(!state.reasons().isActive());
        QVERIFY(app.fake.power->held.empty());
        QVERIFY(!app.fake.lid->lidSwitchHeld);
        QTRY_VERIFY(log.contains("[INFO] Let go of keep-awake: the lid has been closed on battery"));
        QCOMPARE(app.fake.notify->posted.last().first, "Let go of keep-awake");
        QCOMPARE(app.fake.notify->posted.last().second,
                 "The lid has been closed on battery. Normal sleep behavior restored.");

        app.fake.powerSource->onMains(71.0);
        QTRY_VERIFY(state.reasons().isActive());
        QCOMPARE(state.reasons().summary(), "Active — The lid is closed");
        QVERIFY(app.fake.lid->lidSwitchHeld);
        QVERIFY(!app.fake.screens->handler);
    }

    // An external screen keeps the laptop out of the bag, also when it comes after the lid
    // closed; unplugging it starts the clock anew.
    void anExternalScreenIsNoBag()
    {
        FakeApp app;
        app.fake.screens->screens = {{"eDP-1", "eDP-1", "", 0, 0}};
        app.fake.powerSource->onBattery(70.0);
        AppState& state = app.start();
        state.setPowerConditions(withLidMinutes(state.powerConditions(), 1));
        state.activate();
        closeLid(app, true);
        QTRY_VERIFY(state.reasons().isInBag());

        app.fake.screens->connect({{"eDP-1", "eDP-1", "", 0, 0}, {"HDMI-1", "HDMI-1", "DELL U2720Q", 1, 2}});
        QTRY_VERIFY(!state.reasons().isInBag());
        state.setPowerConditions(withLidMinutes(state.powerConditions(), 0));
        QVERIFY(waitForEventLoopTurns());
        QVERIFY(state.reasons().isUserActive());

        app.fake.screens->connect({{"eDP-1", "eDP-1", "", 0, 0}});
        QTRY_VERIFY(!state.reasons().isActive());
        QVERIFY(!state.reasons().isUserActive());
    }

    // The temperature is sampled only while something keeps awake or waits for the processor
    // to cool. Too hot lets go of everything; cool again brings back the automatic rows and
    // not the user's own activation.
    void heatLetsGoAndRowsComeBackWhenCool()
    {
        FakeApp app;
        app.fake.sysInfo->celsius = 60;
        AppState& state = app.start();
        SystemMonitorService& monitor = state.systemMonitorService();
        QVERIFY(waitForEventLoopTurns());
        QVERIFY(!monitor.isTemperatureWatched());
        state.setTriggerEnabled(Trigger::media, true);
        app.fake.media->play("Firefox");
        QTRY_VERIFY(monitor.isTemperatureWatched());
        QVERIFY(state.reasons().isActive());
        LogReader log;

        app.fake.sysInfo->celsius = 97.2;
        monitor.refresh();
        QTRY_VERIFY(!state.reasons().isActive());
        QVERIFY(app.fake.power->held.empty());
        QVERIFY(log.contains("[INFO] Let go of keep-awake: the processor is at 97 °C"));
        QCOMPARE(app.fake.notify->posted.last().first, "Let go of keep-awake");
        QCOMPARE(app.fake.notify->posted.last().second,
                 "The processor is at 97 °C. Automatic rows resume once it has cooled down.");
        QVERIFY(monitor.isTemperatureWatched());

        app.fake.sysInfo->celsius = 91;
        monitor.refresh();
        QVERIFY(waitForEventLoopTurns());
        QVERIFY(!state.reasons().isActive());
        app.fake.sysInfo->celsius = 80;
        monitor.refresh();
        QTRY_VERIFY(state.reasons().isActive());
        QCOMPARE(state.reasons().summary(), "Active — Firefox is playing");
        QVERIFY(log.contains("[INFO] The heat guard no longer holds keep-awake back (processor at 80 °C)"));

        app.fake.media->stopPlaying();
        state.activate();
        app.fake.sysInfo->celsius = 99;
        monitor.refresh();
        QTRY_VERIFY(!state.reasons().isActive());
        QVERIFY(!monitor.isTemperatureWatched()); // nothing waits to come back
        app.fake.sysInfo->celsius = 50;
        monitor.refresh();
        QVERIFY(waitForEventLoopTurns());
        QVERIFY(!state.reasons().isActive());
    }
};

QTEST_MAIN(AppStateGuardsTest)
#include "test_app_state_guards.moc"
