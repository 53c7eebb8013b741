// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "Logind.h"
#include "platform/power/LinuxPower.h"
#include "services/SleepService.h"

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
        auto logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        QVERIFY(logind);
        LinuxPower power(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        SleepService sleep(power);
        sleep.setPreventSystemSleep(true);
        sleep.setPreventLidSleep(true);
        QTRY_VERIFY_WITH_TIMEOUT(sleep.systemAssertionID() != 0 && sleep.lidAssertionID() != 0, waitMs);
        QCOMPARE(ourReasons("idle"), QStringList{SleepService::defaultReason});
        QCOMPARE(ourReasons("handle-lid-switch"), QStringList{SleepService::defaultReason});

        for (const QString reason : {"Stayvane: make is running", "Stayvane: Firefox is playing"}) {
            const uint32_t system = sleep.systemAssertionID();
            const uint32_t lid = sleep.lidAssertionID();
            const QString previous = sleep.reason();
            sleep.setReason(reason);
            QVERIFY(ourReasons("idle").contains(previous));
            QVERIFY(ourReasons("handle-lid-switch").contains(previous));
            // The service holds the renamed one: both are listed until the old fd's close
            // reaches logind.
            QTRY_VERIFY_WITH_TIMEOUT(sleep.systemAssertionID() != system && sleep.lidAssertionID() != lid,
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
};

QTEST_GUILESS_MAIN(InhibitorReasonTest)
#include "test_inhibitor_reason.moc"
