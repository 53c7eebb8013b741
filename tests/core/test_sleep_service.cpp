// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakePower.h"
#include "LogReader.h"
#include "services/SleepService.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace stayvane;
using test::FakePower;
using test::LogReader;

class SleepServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preventAndAllowLogInOrder()
    {
        FakePower power;
        SleepService service(power);
        LogReader log;

        QCOMPARE(service.preventSleep(), 0);
        QCOMPARE(log.lines(), QStringList({"[INFO] Display sleep prevention enabled (id=101)",
                                           "[INFO] System sleep prevention enabled (id=102)",
                                           "[INFO] User activity simulation started (30s interval)"}));
        QCOMPARE(power.calls, QStringList({"create display", "create system", "declare"}));
        QVERIFY(service.userActivityTimer());
        QCOMPARE(service.userActivityTimer()->interval(), 30000);

        log.reset();
        service.allowSleep();
        QCOMPARE(log.lines(), QStringList({"[INFO] Display sleep prevention disabled (id=101)",
                                           "[INFO] System sleep prevention disabled (id=102)",
                                           "[INFO] User activity simulation stopped"}));
        QVERIFY(power.held.empty());
        QCOMPARE(service.displayAssertionID(), 0u);
        QCOMPARE(service.systemAssertionID(), 0u);
        QVERIFY(!service.userActivityTimer());

        log.reset();
        power.calls.clear();
        service.allowSleep();
        QVERIFY(log.lines().isEmpty());
        QVERIFY(power.calls.isEmpty());
    }

    // An assertion the system dropped for good: the state says so at once, the rest stays.
    void lostAssertionIsNoLongerClaimed()
    {
        FakePower power;
        SleepService service(power);
        service.preventSleep();
        QSignalSpy announced(&service, &ObservableObject::willChange);
        LogReader log;

        power.loseAssertion(102);
        QVERIFY(!service.preventSystemSleep());
        QCOMPARE(service.systemAssertionID(), 0u);
        QVERIFY(announced.size() >= 1);
        QCOMPARE(log.lines(), QStringList{"[ERROR] System sleep prevention lost (id=102)"});
        QVERIFY(service.preventDisplaySleep());
        QCOMPARE(service.displayAssertionID(), 101u);

        power.loseAssertion(555); // not ours
        QCOMPARE(log.lines().size(), 1);
        power.calls.clear();
        service.allowSleep();
        QCOMPARE(power.calls, QStringList{"release 101"});
    }

    void repeatedAssignmentsHoldOneAssertion()
    {
        FakePower power;
        SleepService service(power);
        QSignalSpy announced(&service, &ObservableObject::willChange);
        service.setPreventDisplaySleep(true);
        LogReader log;
        service.setPreventDisplaySleep(true);
        QCOMPARE(announced.size(), 2); // every assignment is announced
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(power.held.size(), size_t(1));
    }

    void refusedAssertionIsLoggedAndRetried()
    {
        FakePower power;
        power.systemStatus = -2;
        SleepService service(power);
        LogReader log;
        service.setPreventSystemSleep(true);
        QCOMPARE(log.lines(), QStringList{"[ERROR] System sleep assertion failed: -2"});
        QCOMPARE(service.systemAssertionID(), 0u);
        QVERIFY(service.preventSystemSleep());
        QVERIFY(service.isPreventingAnything());

        power.systemStatus = 0;
        log.reset();
        service.preventSleep();
        QVERIFY(log.lines().contains("[INFO] System sleep prevention enabled (id=102)"));
        QVERIFY(service.systemAssertionID() != 0);
    }

    void timerRunsWhileEitherActivityFlagIsOn()
    {
        FakePower power;
        SleepService service(power);
        service.setPreventScreenSaver(true);
        service.setPreventAutoLock(true);
        LogReader log;
        service.setPreventScreenSaver(false);
        QVERIFY(service.userActivityTimer());
        QVERIFY(log.lines().isEmpty());
        service.setPreventAutoLock(false);
        QVERIFY(!service.userActivityTimer());
        QCOMPARE(log.lines(), QStringList{"[INFO] User activity simulation stopped"});
    }

    void failedActivityDeclarationIsDebugOnly()
    {
        FakePower power;
        power.activityStatus = -95;
        SleepService service(power);
        LogReader log;
        service.setPreventAutoLock(true);
        QCOMPARE(log.lines(), QStringList({"[DEBUG] IOPMAssertionDeclareUserActivity returned -95",
                                           "[INFO] User activity simulation started (30s interval)"}));
        QVERIFY(service.userActivityTimer()->isActive());
    }

    void destructionReleasesEverything()
    {
        FakePower power;
        {
            SleepService service(power);
            service.preventSleep();
            QCOMPARE(power.held.size(), 2u);
        }
        QVERIFY(power.held.empty());
    }
};

QTEST_GUILESS_MAIN(SleepServiceTest)
#include "test_sleep_service.moc"
