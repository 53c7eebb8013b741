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
using State = MeasureStatus::State;

class SleepServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Requests go out at once; each is pending until its answer, and only then "enabled".
    void preventAndAllowLogInOrder()
    {
        FakePower power;
        SleepService service(power);
        LogReader log;

        // The 0 says only that the requests went out; no answer has arrived yet, as the pending
        // state below shows.
        QCOMPARE(service.preventSleep(), 0);
        // This order fixes the ids: display gets 101, system 102 and lid 103. The activity
        // declaration takes no number.
        QCOMPARE(power.calls, QStringList({"create display", "create system", "declare", "create lid"}));
        QCOMPARE(log.lines(), QStringList({"[INFO] User activity simulation started (30s interval)"}));
        QCOMPARE(service.displaySleepStatus().state, State::pending);
        // The fake has already numbered the request, but the service reports 0 until the assertion
        // is really held.
        QCOMPARE(service.displayAssertionID(), 0u);
        QVERIFY(service.isWaitingForAnswers());
        QVERIFY(service.userActivityTimer());
        QCOMPARE(service.userActivityTimer()->interval(), 30000);

        QTRY_VERIFY(!service.isWaitingForAnswers());
        QCOMPARE(log.lines(), QStringList({"[INFO] User activity simulation started (30s interval)",
                                           "[INFO] Display sleep prevention enabled (id=101)",
                                           "[DEBUG] Display sleep prevention held by fake",
                                           "[INFO] System sleep prevention enabled (id=102)",
                                           "[DEBUG] System sleep prevention held by fake",
                                           "[INFO] Lid sleep prevention enabled (id=103)",
                                           "[DEBUG] Lid sleep prevention held by fake"}));
        QCOMPARE(service.lidAssertionID(), 103u);
        QVERIFY(service.unheldMeasures().isEmpty());

        log.reset();
        service.allowSleep();
        QCOMPARE(log.lines(), QStringList({"[INFO] Display sleep prevention disabled (id=101)",
                                           "[INFO] System sleep prevention disabled (id=102)",
                                           "[INFO] User activity simulation stopped",
                                           "[INFO] Lid sleep prevention disabled (id=103)"}));
        QVERIFY(power.held.empty());
        QCOMPARE(service.systemSleepStatus().state, State::off);
        QVERIFY(!service.holdsOrWaits());

        log.reset();
        power.calls.clear();
        // A second call finds nothing to release, so it reaches neither the platform nor the log.
        service.allowSleep();
        QVERIFY(log.lines().isEmpty());
        QVERIFY(power.calls.isEmpty());
    }

    // Switched off before the answer: the request is released, its answer never applied.
    void releaseWhilePendingCancelsTheRequest()
    {
        FakePower power;
        power.answerByHand = true;
        SleepService service(power);
        LogReader log;
        service.setPreventDisplaySleep(true);
        // Assigning the same value while the first request is unanswered must not create a second
        // one, which would need a release of its own.
        service.setPreventDisplaySleep(true);
        QCOMPARE(power.calls, QStringList{"create display"});
        service.setPreventDisplaySleep(false);
        // The release names 101 although no answer came, so the service has to remember the id of
        // a request in flight.
        QCOMPARE(power.calls, (QStringList{"create display", "release 101"}));
        QVERIFY(power.pending.empty());
        QCOMPARE(service.displaySleepStatus().state, State::off);
        // Nothing was ever held, so neither "enabled" nor "disabled" may be logged.
        QVERIFY(log.lines().isEmpty());
    }

    // An assertion the system dropped for good: the state says so at once, the rest stays.
    void lostAssertionIsNoLongerClaimed()
    {
        FakePower power;
        SleepService service(power);
        service.preventSleep();
        // An assertion has to be held before it can be lost, so the answers are awaited first.
        QTRY_VERIFY(!service.isWaitingForAnswers());
        QSignalSpy announced(&service, &ObservableObject::willChange);
        LogReader log;

        power.loseAssertion(102);
        // A loss switches the flag itself off, unlike a refusal, which leaves it on to be tried
        // again.
        QVERIFY(!service.preventSystemSleep());
        QCOMPARE(service.systemAssertionID(), 0u);
        QVERIFY(announced.size() >= 1);
        QCOMPARE(log.lines(), QStringList{"[ERROR] System sleep prevention lost (id=102)"});
        QCOMPARE(service.displayAssertionID(), 101u);

        power.loseAssertion(555); // not ours
        QCOMPARE(log.lines().size(), 1);
        power.calls.clear();
        service.allowSleep();
        // 102 is missing here because the system already dropped it; releasing it again would name
        // an id the service no longer owns.
        QCOMPARE(power.calls, (QStringList{"release 101", "release 103"}));
    }

    // Refused: published with the platform's reason and logged once; asked for again at
    // the next assignment and when a service appears, never while the flag is off.
    void refusedAssertionIsReportedAndRetried()
    {
        FakePower power;
        power.systemStatus = -2;
        power.refusal = "logind: not running";
        SleepService service(power);
        LogReader log;
        service.setPreventSystemSleep(true);
        QTRY_COMPARE(service.systemSleepStatus().state, State::refused);
        QCOMPARE(service.systemSleepStatus().detail, "logind: not running");
        QCOMPARE(log.lines(), QStringList{"[ERROR] System sleep assertion failed: -2 (logind: not running)"});
        QCOMPARE(service.unheldMeasures(),
                 QStringList{"System sleep prevention not held: logind: not running"});
        QCOMPARE(service.unheldMeasureNames(), QStringList{"System sleep prevention"});
        // The flag records what is wanted and the status what was achieved, so this stays true
        // after a refusal.
        QVERIFY(service.isPreventingAnything());

        // Refused again for the same reason: not logged again.
        power.serviceAppears();
        // Seeing pending first proves that a new request went out. Without this check the wait
        // below could pass at once on the earlier refusal.
        QCOMPARE(service.systemSleepStatus().state, State::pending);
        QTRY_COMPARE(service.systemSleepStatus().state, State::refused);
        QCOMPARE(log.lines().size(), 1);

        power.systemStatus = 0;
        power.serviceAppears();
        QCOMPARE(service.systemSleepStatus().state, State::pending);
        QCOMPARE(service.unheldMeasures(),
                 QStringList{"System sleep prevention pending: waiting for the desktop to answer"});
        // Refused requests use up numbers too: 101 and 102 were turned down, so the third attempt
        // holds 103.
        QTRY_COMPARE(service.systemAssertionID(), 103u);

        power.systemStatus = -13;
        service.setPreventSystemSleep(false);
        service.setPreventSystemSleep(true);
        QTRY_COMPARE(service.systemSleepStatus().state, State::refused);
        power.systemStatus = 0;
        // The system flag is already on here. Assigning it again still sends a request, because
        // the last one was refused.
        service.preventSleep();
        QTRY_VERIFY(service.systemAssertionID() != 0);

        service.setPreventSystemSleep(false);
        power.calls.clear();
        // The system flag is off, and display and lid were not refused, so a service appearing
        // gives no cause for a new request.
        power.serviceAppears();
        QVERIFY(power.calls.isEmpty());
    }

    void timerRunsWhileEitherActivityFlagIsOn()
    {
        FakePower power;
        SleepService service(power);
        // Both flags share one timer, which stops only when the second of them goes off.
        service.setPreventScreenSaver(true);
        service.setPreventAutoLock(true);
        // Created after both flags are on, so the line about starting is not among those compared
        // below.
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
        // The declaration's result arrives after the call has returned, hence the wait. The
        // failure is a debug line, not an error, and is not reported as a refused measure would
        // be.
        QTRY_COMPARE(log.lines(), QStringList({"[INFO] User activity simulation started (30s interval)",
                                               "[DEBUG] Simulating user activity returned -95"}));
        // One failed declaration does not stop the timer, so the next interval can try again.
        QVERIFY(service.userActivityTimer()->isActive());
    }

    void destructionReleasesEverything()
    {
        // Declared outside the inner block because the service's destructor still calls the fake
        // to release what it holds.
        FakePower power;
        {
            SleepService service(power);
            service.preventSleep();
            // Three, not four: display, system and lid are held, while user activity is only
            // declared and leaves nothing to release.
            QTRY_COMPARE(power.held.size(), size_t(3));
        }
        QVERIFY(power.held.empty());
        QVERIFY(power.pending.empty());
    }
};

QTEST_GUILESS_MAIN(SleepServiceTest)
#include "test_sleep_service.moc"
