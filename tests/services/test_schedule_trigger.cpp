// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeWallClock.h"
#include "LogReader.h"
#include "services/ScheduleTrigger.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace stayvane;
using test::FakeWallClock;

namespace {

// 4 January 2027 is a Monday.
QDateTime monday(int hour, int minute = 0)
{
    return QDateTime(QDate(2027, 1, 4), QTime(hour, minute), QTimeZone("Europe/Berlin"));
}

} // namespace

class ScheduleTriggerTest : public QObject
{
    Q_OBJECT

    FakeWallClock m_clock;
    std::unique_ptr<ScheduleTrigger> m_trigger;

private Q_SLOTS:
    void init()
    {
        m_clock.current = monday(9, 30);
        m_clock.alarmAt.reset();
        m_clock.alarmsSet = 0;
        m_trigger = std::make_unique<ScheduleTrigger>(m_clock);
    }

    void offCostsNothing()
    {
        m_trigger->setEntries({QStringLiteral("Mon–Fri 08:00–18:00")});
        QVERIFY(!m_trigger->isHolding());
        QCOMPARE(m_clock.alarmsSet, 0);
        m_trigger->setEnabled(true);
        QVERIFY(m_clock.alarmAt);
        m_trigger->setEnabled(false);
        QVERIFY(!m_clock.alarmAt);
        QVERIFY(!m_trigger->isHolding());
        QVERIFY(m_trigger->holdingLabel().isEmpty());
    }

    void holdsUntilTheEndThenWaitsForTheNextStart()
    {
        m_trigger->setEntries({QStringLiteral("Mon–Fri 08:00–18:00")});
        QSignalSpy changes(m_trigger.get(), &KeepAwakeTrigger::holdingChanged);
        m_trigger->setEnabled(true);
        QVERIFY(m_trigger->isHolding());
        QCOMPARE(m_trigger->holdingLabel(), QStringLiteral("On schedule until 18:00"));
        QCOMPARE(*m_clock.alarmAt, monday(18));
        QCOMPARE(changes.count(), 1);

        m_clock.advanceTo(monday(18));
        QVERIFY(!m_trigger->isHolding());
        QCOMPARE(changes.count(), 2);
        QCOMPARE(*m_clock.alarmAt, monday(8).addDays(1));
        // Exactly one alarm per boundary: the two calls so far.
        QCOMPARE(m_clock.alarmsSet, 2);
    }

    // A Qt timer would still be counting after a suspend or a clock set; the alarm makes the
    // trigger look at the wall clock again, both ways.
    void clockJumpsAreFollowed()
    {
        m_trigger->setEntries({QStringLiteral("Mon 08:00–18:00")});
        m_trigger->setEnabled(true);
        QVERIFY(m_trigger->isHolding());
        m_clock.jumpTo(monday(20)); // resumed in the evening
        QVERIFY(!m_trigger->isHolding());
        QCOMPARE(*m_clock.alarmAt, monday(8).addDays(7));
        m_clock.jumpTo(monday(10)); // clock set back
        QVERIFY(m_trigger->isHolding());
        QCOMPARE(*m_clock.alarmAt, monday(18));
    }

    void earlyAlarmChangesNothing()
    {
        m_trigger->setEntries({QStringLiteral("Mon 08:00–18:00")});
        m_trigger->setEnabled(true);
        QSignalSpy changes(m_trigger.get(), &KeepAwakeTrigger::holdingChanged);
        m_clock.current = monday(17, 59);
        Q_EMIT m_clock.alarm();
        QVERIFY(m_trigger->isHolding());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(*m_clock.alarmAt, monday(18));
    }

    void acrossMidnight()
    {
        m_clock.current = QDateTime(QDate(2027, 1, 8), QTime(23, 0), QTimeZone("Europe/Berlin"));
        m_trigger->setEntries({QStringLiteral("Fri 22:00–02:00")});
        m_trigger->setEnabled(true);
        QCOMPARE(m_trigger->holdingLabel(), QStringLiteral("On schedule until Sat 02:00"));
        m_clock.advanceTo(m_clock.current.addSecs(3600)); // midnight passes: no boundary
        QVERIFY(m_trigger->isHolding());
        m_clock.advanceTo(QDateTime(QDate(2027, 1, 9), QTime(2, 0), QTimeZone("Europe/Berlin")));
        QVERIFY(!m_trigger->isHolding());
    }

    void badEntriesAreLeftOutAndLogged()
    {
        test::LogReader log;
        m_trigger->setEntries({QStringLiteral("mon-fri 08:00-18:00"), QStringLiteral("Someday 25:00"),
                               QStringLiteral("Mon–Fri 08:00–18:00"), QStringLiteral("\x1b[31mred")});
        QCOMPARE(m_trigger->entries(), QStringList{QStringLiteral("Mon–Fri 08:00–18:00")});
        QTRY_VERIFY(log.contains(QStringLiteral("[INFO] Schedule entry ignored: Someday 25:00")));
        // Cleaned of control characters before it is logged.
        QTRY_VERIFY(log.lines().filter(QStringLiteral("[31mred")).size() == 1);
        QVERIFY(log.lines().filter(QStringLiteral("\x1b")).isEmpty());
    }

    void newHoursApplyAtOnce()
    {
        m_trigger->setEntries({QStringLiteral("Mon 08:00–09:00")});
        m_trigger->setEnabled(true);
        QVERIFY(!m_trigger->isHolding());
        m_trigger->setEntries({QStringLiteral("Mon 08:00–12:00")});
        QCOMPARE(m_trigger->holdingLabel(), QStringLiteral("On schedule until 12:00"));
        m_trigger->setEntries({});
        QVERIFY(!m_trigger->isHolding());
        QVERIFY(!m_clock.alarmAt);
    }
};

QTEST_GUILESS_MAIN(ScheduleTriggerTest)
#include "test_schedule_trigger.moc"
