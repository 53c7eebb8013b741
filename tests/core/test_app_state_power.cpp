// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "LogReader.h"
#include "services/SleepService.h"
#include "services/VirtualDisplayService.h"

#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const QString playing = QStringLiteral("Firefox is playing");

// The reasons the held inhibitors were asked for under, one per reason.
QStringList heldReasons(const FakePower& power)
{
    QStringList reasons;
    for (const uint32_t id : power.held)
        if (!reasons.contains(power.reasons.at(id)))
            reasons << power.reasons.at(id);
    return reasons;
}

} // namespace

// The power conditions and the naming of what keeps the machine awake, through AppState.
class AppStatePowerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Triggers pause on battery while only mains power counts: without a battery nothing
    // counts as battery, whatever the power source says.
    void triggersPauseOnBattery()
    {
        FakeApp app;
        AppState& state = app.start();
        state.setPowerConditions({true, false, 20, true, 15, true, 95});
        state.setTriggerEnabled(Trigger::media, true);
        app.fake.media->play("Firefox");
        QTRY_VERIFY(state.reasons().isActive());

        app.fake.powerSource->onBattery(80.0);
        QTRY_VERIFY(!state.reasons().isActive());
        QVERIFY(app.fake.power->held.empty());
        QCOMPARE(state.reasons().summary(), "Idle");

        app.fake.powerSource->onMains(81.0);
        QTRY_VERIFY(state.reasons().isActive());
        QCOMPARE(state.reasons().summary(), "Active — Firefox is playing");

        // A UPS reports battery power, with no battery in the machine.
        app.fake.powerSource->change({true, true, std::nullopt});
        QVERIFY(waitForEventLoopTurns());
        QVERIFY(state.reasons().isActive());
        QVERIFY(!state.reasons().areOthersSuspended());
    }

    // The user's own keep-awake ends when the battery falls below the limit, announced by
    // one notification of its own; the charge falling further says nothing more.
    void userActivationStopsBelowTheLimitOnce()
    {
        FakeApp app;
        AppState& state = app.start();
        state.setPowerConditions({false, true, 25, true, 15, true, 95});
        app.fake.powerSource->onBattery(40.0);
        state.activate();
        QTRY_VERIFY(state.reasons().isActive());
        QTRY_COMPARE(app.fake.notify->posted.size(), 1); // "Stayvane Activated"
        LogReader log;

        app.fake.powerSource->onBattery(24.0);
        QTRY_VERIFY(!state.reasons().isActive());
        QVERIFY(app.fake.power->held.empty());
        QVERIFY(!state.virtualDisplayService().isDisplayCreated());
        QTRY_COMPARE(app.fake.notify->posted.size(), 2);
        QCOMPARE(app.fake.notify->posted.last().first, "Battery below 25 %: keep-awake stopped");
        QVERIFY(log.contains("[INFO] Battery below 25 %: keep-awake stopped"));

        app.fake.powerSource->onBattery(23.0);
        app.fake.powerSource->onBattery(22.0);
        QVERIFY(waitForEventLoopTurns());
        QCOMPARE(app.fake.notify->posted.size(), 2);
        QVERIFY(!state.reasons().isActive());
    }

    void conditionsArePersisted()
    {
        FakeApp app;
        app.start().setPowerConditions({true, true, 35, true, 15, true, 95});
        app.state.reset();
        AppState& state = app.start();
        QCOMPARE(state.powerConditions(), (PowerConditionSettings{true, true, 35, true, 15, true, 95}));
        QVERIFY(state.reasons().onlyOnMains());
        QCOMPARE(state.reasons().stopBelowPercent(), 35);
    }

    // The inhibitors are named after what keeps the machine awake: taken under that name,
    // and renamed when the set of reasons changes, not when it stays the same.
    void inhibitorsAreNamedAfterTheReasons()
    {
        FakeApp app;
        AppState& state = app.start();
        FakePower& power = *app.fake.power;
        state.setTriggerEnabled(Trigger::media, true);
        app.fake.media->play("Firefox");
        QTRY_COMPARE(power.held.size(), size_t(3));
        QCOMPARE(heldReasons(power), QStringList{"Stayvane: Firefox is playing"});
        QCOMPARE(power.calls.count("create display"), 1);

        const quint64 hold = state.holdWhile("make is running");
        QTRY_COMPARE(heldReasons(power), QStringList{"Stayvane: make is running, Firefox is playing"});
        QCOMPARE(power.held.size(), size_t(3));
        app.fake.media->play("Firefox");
        QVERIFY(waitForEventLoopTurns());
        QCOMPARE(power.calls.count("create display"), 2);

        app.fake.media->stopPlaying();
        QTRY_COMPARE(heldReasons(power), QStringList{"Stayvane: make is running"});
        state.activate();
        QTRY_COMPARE(heldReasons(power), QStringList{"Stayvane: kept awake by the user, make is running"});
        state.releaseHold(hold);
        QTRY_COMPARE(heldReasons(power), QStringList{"Stayvane: kept awake by the user"});
        state.deactivate();
        QVERIFY(power.held.empty());
        QVERIFY(power.pending.empty());
    }
};

QTEST_MAIN(AppStatePowerTest)
#include "test_app_state_power.moc"
