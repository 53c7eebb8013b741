// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "FakeApp.h"
#include "Logind.h"
#include "platform/power/LinuxPower.h"
#include "platform/powersource/LinuxPowerSource.h"
#include "services/PowerSourceService.h"
#include "services/SleepService.h"

#include <QDBusVariant>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

constexpr int waitMs = 15000;

// The reasons of our inhibitors of one kind ("idle", "handle-lid-switch") that logind lists.
QStringList ourReasons(const QString& what)
{
    QStringList reasons;
    for (const QStringList& inhibitor : logindInhibitors())
        if (inhibitor.value(0) == what && inhibitor.value(1) == "Stayvane")
            reasons << inhibitor.value(2);
    return reasons;
}

// A portal without Inhibit: keeps the bus from starting an installed one, whose answers
// would reach the next test.
std::unique_ptr<DBusMock> startPortalWithoutInhibit()
{
    return DBusMock::startObject("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.Settings");
}

void setOnBattery(const DBusMock& upower, bool onBattery)
{
    upower.callAt("/org/freedesktop/UPower", "org.freedesktop.DBus.Properties", "Set",
                  {"org.freedesktop.UPower", "OnBattery", QVariant::fromValue(QDBusVariant(onBattery))});
}

} // namespace

// What logind lists while the sleep service's reason changes.
class InhibitorReasonTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Renamed inhibitors are taken before the old ones go: logind lists the old one until
    // the new one is held, then the new one alone.
    void renamedInhibitorsNeverLeaveAGap()
    {
        auto logind = startLogind();
        auto portal = startPortalWithoutInhibit();
        QVERIFY(logind && portal);
        LinuxPower power(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        SleepService sleep(power);
        sleep.setPreventSystemSleep(true);
        sleep.setPreventLidSleep(true);
        QTRY_VERIFY_WITH_TIMEOUT(sleep.systemInhibitorID() != 0 && sleep.lidInhibitorID() != 0, waitMs);
        QCOMPARE(ourReasons("idle"), QStringList{SleepService::defaultReason});
        QCOMPARE(ourReasons("handle-lid-switch"), QStringList{SleepService::defaultReason});

        for (const QString reason : {"Stayvane: make is running", "Stayvane: Firefox is playing"}) {
            const uint32_t system = sleep.systemInhibitorID();
            const uint32_t lid = sleep.lidInhibitorID();
            const QString previous = sleep.reason();
            sleep.setReason(reason);
            QVERIFY(ourReasons("idle").contains(previous));
            QVERIFY(ourReasons("handle-lid-switch").contains(previous));
            // The service holds the renamed one: both are listed until the old fd's close
            // reaches logind.
            QTRY_VERIFY_WITH_TIMEOUT(sleep.systemInhibitorID() != system && sleep.lidInhibitorID() != lid,
                                     waitMs);
            QVERIFY(ourReasons("idle").contains(reason));
            QVERIFY(ourReasons("handle-lid-switch").contains(reason));
            QTRY_COMPARE_WITH_TIMEOUT(ourReasons("idle"), QStringList{reason}, waitMs);
            QTRY_COMPARE_WITH_TIMEOUT(ourReasons("handle-lid-switch"), QStringList{reason}, waitMs);
        }

        sleep.allowSleep();
        QTRY_COMPARE_WITH_TIMEOUT(ourReasons("idle"), QStringList(), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ourReasons("handle-lid-switch"), QStringList(), waitMs);
    }

    // The program names its inhibitors after the trigger or hold that keeps the machine
    // awake while it does, renames them without a gap when that changes, and lets go once
    // it has ended; on battery while only mains power counts, the trigger holds nothing.
    void inhibitorsNameWhatKeepsTheMachineAwake()
    {
        auto logind = startLogind();
        auto upower =
            DBusMock::startTemplate("upower", "org.freedesktop.UPower", {R"({"OnBattery": false})"});
        auto portal = startPortalWithoutInhibit();
        QVERIFY(logind && upower && portal);
        upower->call("org.freedesktop.DBus.Mock", "SetupDisplayDevice",
                     {2u, 1u, 90.0, 45.0, 50.0, 0.0, qlonglong(0), qlonglong(600), true, QString(), 1u});
        FakeApp app;
        app.fake.platform.power =
            std::make_unique<LinuxPower>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        app.fake.platform.powerSource = std::make_unique<LinuxPowerSource>(QDBusConnection::systemBus());
        AppState& state = app.start();
        SleepService& sleep = state.sleepService();
        QTRY_VERIFY_WITH_TIMEOUT(state.powerSourceService().powerSource().hasBattery(), waitMs);

        state.setTriggerEnabled(Trigger::media, true);
        app.fake.media->play("Firefox");
        QTRY_COMPARE_WITH_TIMEOUT(ourReasons("idle"), QStringList{"Stayvane: Firefox is playing"}, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(sleep.systemInhibitorID() != 0, waitMs);

        // A second reason: the inhibitor is renamed, never missing on the way.
        const uint32_t before = sleep.systemInhibitorID();
        const quint64 hold = state.holdWhile("make is running");
        const QString both = "Stayvane: make is running, Firefox is playing";
        QVERIFY(!ourReasons("idle").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(sleep.systemInhibitorID() != before, waitMs);
        QVERIFY(ourReasons("idle").contains(both));
        QTRY_COMPARE_WITH_TIMEOUT(ourReasons("idle"), QStringList{both}, waitMs);

        const uint32_t renamed = sleep.systemInhibitorID();
        state.releaseHold(hold);
        QVERIFY(!ourReasons("idle").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(sleep.systemInhibitorID() != renamed, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ourReasons("idle"), QStringList{"Stayvane: Firefox is playing"}, waitMs);

        // On battery only mains power counts: nothing is held until the machine is plugged in.
        state.setPowerConditions({true, false, 20, true, 15, true, 95});
        setOnBattery(*upower, true);
        QTRY_COMPARE_WITH_TIMEOUT(ourReasons("idle"), QStringList(), waitMs);
        QVERIFY(!state.reasons().isActive());
        setOnBattery(*upower, false);
        QTRY_COMPARE_WITH_TIMEOUT(ourReasons("idle"), QStringList{"Stayvane: Firefox is playing"}, waitMs);

        app.fake.media->stopPlaying();
        QTRY_COMPARE_WITH_TIMEOUT(ourReasons("idle"), QStringList(), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ourReasons("handle-lid-switch"), QStringList(), waitMs);
        QVERIFY(!state.reasons().isActive());
    }
};

QTEST_MAIN(InhibitorReasonTest)
#include "test_inhibitor_reason.moc"
