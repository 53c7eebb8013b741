// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakePower.h"
#include "LogReader.h"
#include "services/SleepService.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace stayvane;
using test::FakePower;
using test::LogReader;
using State = InhibitorStatus::State;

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

        QCOMPARE(service.preventSleep(), 0);
        QCOMPARE(power.calls, QStringList({"create display", "create system", "declare", "create lid"}));
        QCOMPARE(log.lines(), QStringList({"[INFO] User activity simulation started (30s interval)"}));
        QCOMPARE(service.displaySleepStatus().state, State::pending);
        QCOMPARE(service.displayInhibitorID(), 0u);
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
        QCOMPARE(service.lidInhibitorID(), 103u);
        QVERIFY(service.unheldInhibitors().isEmpty());

        log.reset();
        service.allowSleep();
        QCOMPARE(log.lines(), QStringList({"[INFO] Display sleep prevention disabled (id=101)",
                                           "[INFO] System sleep prevention disabled (id=102)",
                                           "[INFO] User activity simulation stopped",
                                           "[INFO] Lid sleep prevention disabled (id=103)"}));
        QVERIFY(power.held.empty());
        QCOMPARE(service.systemSleepStatus().state, State::off);
        QVERIFY(!service.userActivityTimer());

        log.reset();
        power.calls.clear();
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
        service.setPreventDisplaySleep(true);
        QCOMPARE(power.calls, QStringList{"create display"});
        service.setPreventDisplaySleep(false);
        QCOMPARE(power.calls, (QStringList{"create display", "release 101"}));
        QVERIFY(power.pending.empty());
        QCOMPARE(service.displaySleepStatus().state, State::off);
        QVERIFY(log.lines().isEmpty());
    }

    // An inhibitor the system dropped for good: the state says so at once, the rest stays.
    void lostInhibitorIsNoLongerClaimed()
    {
        FakePower power;
        SleepService service(power);
        service.preventSleep();
        QTRY_VERIFY(!service.isWaitingForAnswers());
        QSignalSpy announced(&service, &ObservableObject::willChange);
        LogReader log;

        power.loseInhibitor(102);
        QVERIFY(!service.preventSystemSleep());
        QCOMPARE(service.systemInhibitorID(), 0u);
        QVERIFY(announced.size() >= 1);
        QCOMPARE(log.lines(), QStringList{"[ERROR] System sleep prevention lost (id=102)"});
        QCOMPARE(service.displayInhibitorID(), 101u);

        power.loseInhibitor(555); // not ours
        QCOMPARE(log.lines().size(), 1);
        power.calls.clear();
        service.allowSleep();
        QCOMPARE(power.calls, (QStringList{"release 101", "release 103"}));
    }

    // Refused: published with the platform's reason and logged once; asked for again at
    // the next assignment and when a service appears, never while the flag is off.
    void refusedInhibitorIsReportedAndRetried()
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
        QCOMPARE(service.unheldInhibitors(),
                 QStringList{"System sleep prevention not held: logind: not running"});
        QCOMPARE(service.unheldInhibitorNames(), QStringList{"System sleep prevention"});
        QVERIFY(service.preventSystemSleep());

        // Refused again for the same reason: not logged again.
        power.serviceAppears();
        QCOMPARE(service.systemSleepStatus().state, State::pending);
        QTRY_COMPARE(service.systemSleepStatus().state, State::refused);
        QCOMPARE(log.lines().size(), 1);

        power.systemStatus = 0;
        power.serviceAppears();
        QCOMPARE(service.systemSleepStatus().state, State::pending);
        QCOMPARE(service.unheldInhibitors(),
                 QStringList{"System sleep prevention pending: waiting for the desktop to answer"});
        QTRY_COMPARE(service.systemInhibitorID(), 103u);

        power.systemStatus = -13;
        service.setPreventSystemSleep(false);
        service.setPreventSystemSleep(true);
        QTRY_COMPARE(service.systemSleepStatus().state, State::refused);
        power.systemStatus = 0;
        service.preventSleep();
        QTRY_VERIFY(service.systemInhibitorID() != 0);

        service.setPreventSystemSleep(false);
        power.calls.clear();
        power.serviceAppears();
        QVERIFY(power.calls.isEmpty());
    }

    // A new reason renames what is held: each inhibitor is asked for again under it, and
    // the old one is released only once the new one holds (a refusal keeps the old one).
    void newReasonIsTakenBeforeTheOldIsReleased()
    {
        FakePower power;
        power.answerByHand = true;
        SleepService service(power);
        service.preventSleep();
        power.answerAll(); // 101 display, 102 system, 103 lid
        QCOMPARE(power.reasons[101], SleepService::defaultReason);
        power.calls.clear();
        LogReader log;

        service.setReason("Stayvane: Firefox is playing");
        QCOMPARE(power.calls, (QStringList{"create display", "create system", "create lid"}));
        QCOMPARE(power.held, (std::set<uint32_t>{101, 102, 103}));
        QCOMPARE(service.displayInhibitorID(), 101u);
        QCOMPARE(service.displaySleepStatus().state, State::held);
        QVERIFY(!service.isWaitingForAnswers());
        service.setReason("Stayvane: Firefox is playing");
        QCOMPARE(power.calls.size(), 3);

        // Renamed again before the answers: the requests in flight give way to new ones.
        power.calls.clear();
        service.setReason("Stayvane: make is running");
        QCOMPARE(power.calls, (QStringList{"release 104", "create display", "release 105", "create system",
                                           "release 106", "create lid"}));
        power.answer(107);
        QCOMPARE(power.held, (std::set<uint32_t>{102, 103, 107}));
        QCOMPARE(service.displayInhibitorID(), 107u);
        QCOMPARE(power.reasons[107], "Stayvane: make is running");
        power.refusal = "logind: busy";
        power.answer(108, -5);
        QCOMPARE(service.systemInhibitorID(), 102u);
        QCOMPARE(service.systemSleepStatus().state, State::held);
        QCOMPARE(
            log.lines(),
            (QStringList{"[INFO] Display sleep prevention renewed (id=101 -> 107): Stayvane: make is running",
                         "[ERROR] System sleep prevention keeps its previous reason: -5 (logind: busy)"}));

        // Switched off while the renamed one is on its way: both go.
        power.calls.clear();
        service.setPreventLidSleep(false);
        QCOMPARE(power.calls, (QStringList{"release 109", "release 103"}));
        service.allowSleep();
        QVERIFY(power.held.empty());
        QVERIFY(power.pending.empty());
        service.setReason(QString());
        QCOMPARE(service.reason(), SleepService::defaultReason);
    }

    // Nothing held yet: a pending request is made again under the new name; an idle
    // service only keeps the name for the next activation; a held inhibitor lost while its
    // renamed successor is on its way waits for that one.
    void newReasonWhileNothingHolds()
    {
        FakePower power;
        power.answerByHand = true;
        SleepService service(power);
        service.setReason("Stayvane: kept awake by the user");
        QVERIFY(power.calls.isEmpty());
        service.setPreventDisplaySleep(true);
        QCOMPARE(power.reasons[101], "Stayvane: kept awake by the user");
        service.setReason("Stayvane: make is running");
        QCOMPARE(power.calls, (QStringList{"create display", "release 101", "create display"}));
        QCOMPARE(service.displaySleepStatus().state, State::pending);
        power.answer(102);
        QCOMPARE(service.displayInhibitorID(), 102u);

        service.setReason("Stayvane: Firefox is playing");
        power.loseInhibitor(102);
        QVERIFY(service.preventDisplaySleep());
        QCOMPARE(service.displaySleepStatus().state, State::pending);
        power.answer(103);
        QCOMPARE(service.displayInhibitorID(), 103u);
        QCOMPARE(power.held, std::set<uint32_t>{103});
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

    // A failing declaration is a debug line, once while it keeps failing the same way: not
    // one every 30 seconds.
    void failedActivityDeclarationIsDebugOnly()
    {
        FakePower power;
        power.activityStatus = -95;
        SleepService service(power);
        LogReader log;
        service.setPreventAutoLock(true);
        const QStringList once{"[INFO] User activity simulation started (30s interval)",
                               "[DEBUG] Simulating user activity returned -95"};
        QTRY_COMPARE(log.lines(), once);
        QVERIFY(service.userActivityTimer()->isActive());
        const auto tick = [&service, &power] {
            const auto declared = power.calls.count("declare");
            QMetaObject::invokeMethod(const_cast<QTimer*>(service.userActivityTimer()), "timeout");
            QCOMPARE(power.calls.count("declare"), declared + 1);
            QVERIFY(test::waitForEventLoopTurns());
        };
        tick();
        tick();
        QCOMPARE(log.lines(), once);

        power.activityStatus = 0;
        tick();
        power.activityStatus = -95;
        tick();
        QCOMPARE(log.lines(), once + QStringList{"[DEBUG] Simulating user activity returned -95"});
    }

    void destructionReleasesEverything()
    {
        FakePower power;
        {
            SleepService service(power);
            service.preventSleep();
            QTRY_COMPARE(power.held.size(), size_t(3));
        }
        QVERIFY(power.held.empty());
        QVERIFY(power.pending.empty());
    }
};

QTEST_GUILESS_MAIN(SleepServiceTest)
#include "test_sleep_service.moc"
