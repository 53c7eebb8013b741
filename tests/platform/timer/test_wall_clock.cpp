// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/timer/TimerfdWallClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace stayvane;

// The kernel's real-time alarm: it goes off at the wall-clock time asked for, once.
class WallClockTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goesOffAtTheTime()
    {
        TimerfdWallClock clock;
        QSignalSpy alarms(&clock, &WallClock::alarm);
        const QDateTime at = clock.now().addMSecs(300);
        clock.setAlarm(at);
        QTRY_COMPARE(alarms.count(), 1);
        QVERIFY(clock.now() >= at);
    }

    void pastAlarmGoesOffAtOnce()
    {
        TimerfdWallClock clock;
        QSignalSpy alarms(&clock, &WallClock::alarm);
        clock.setAlarm(clock.now().addSecs(-3600));
        QTRY_COMPARE(alarms.count(), 1);
    }

    void replacedAndCancelledAlarmsStayQuiet()
    {
        TimerfdWallClock clock;
        QSignalSpy alarms(&clock, &WallClock::alarm);
        clock.setAlarm(clock.now().addMSecs(100));
        clock.setAlarm(clock.now().addSecs(3600));
        // The marker: a second clock's alarm set after the first's would have gone off.
        TimerfdWallClock marker;
        QSignalSpy markers(&marker, &WallClock::alarm);
        marker.setAlarm(marker.now().addMSecs(300));
        QTRY_COMPARE(markers.count(), 1);
        QCOMPARE(alarms.count(), 0);
        clock.setAlarm(clock.now().addMSecs(100));
        clock.cancelAlarm();
        marker.setAlarm(marker.now().addMSecs(300));
        QTRY_COMPARE(markers.count(), 2);
        QCOMPARE(alarms.count(), 0);
    }
};

QTEST_GUILESS_MAIN(WallClockTest)
#include "test_wall_clock.moc"
