// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/Schedule.h"

#include <QTest>
#include <QTimeZone>

using namespace stayvane;

namespace {

const QTimeZone berlin("Europe/Berlin");

// "2027-01-04 09:30" in Berlin (4 January 2027 is a Monday).
QDateTime berlinTime(const char* text)
{
    const QDateTime parsed =
        QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
    return QDateTime(parsed.date(), parsed.time(), berlin);
}

Schedule scheduleOf(const QStringList& entries)
{
    QList<ScheduleRange> ranges;
    for (const QString& entry : entries)
        ranges.append(ScheduleRange::parse(entry).value());
    return Schedule(ranges);
}

} // namespace

class ScheduleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parses_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("written"); // empty: refused

        QTest::newRow("weekdays") << "Mon–Fri 08:00–18:00"
                                  << "Mon–Fri 08:00–18:00";
        QTest::newRow("ascii dashes, any case") << " mon-fri 08:00-18:00 "
                                                << "Mon–Fri 08:00–18:00";
        QTest::newRow("one day") << "Sat 10:00–14:00"
                                 << "Sat 10:00–14:00";
        QTest::newRow("a list of days") << "Mon,Wed,Fri 09:00–12:00"
                                        << "Mon,Wed,Fri 09:00–12:00";
        QTest::newRow("across the week's end") << "Sat–Mon 09:00–12:00"
                                               << "Mon,Sat–Sun 09:00–12:00";
        QTest::newRow("across midnight") << "Fri 22:00–02:00"
                                         << "Fri 22:00–02:00";
        QTest::newRow("until midnight") << "Sun 00:00–24:00"
                                        << "Sun 00:00–24:00";
        QTest::newRow("start and end the same") << "Mon 08:00–08:00"
                                                << "";
        QTest::newRow("starts at 24:00") << "Mon 24:00–02:00"
                                         << "";
        QTest::newRow("past 24:00") << "Mon 08:00–24:30"
                                    << "";
        QTest::newRow("hour 25") << "Mon 08:00–25:00"
                                 << "";
        QTest::newRow("one-digit hour") << "Mon 8:00–18:00"
                                        << "";
        QTest::newRow("unknown day") << "Monday 08:00–18:00"
                                     << "";
        QTest::newRow("no days") << "08:00–18:00"
                                 << "";
        QTest::newRow("no end") << "Mon 08:00"
                                << "";
        QTest::newRow("three days in a range") << "Mon–Wed–Fri 08:00–18:00"
                                               << "";
        QTest::newRow("trailing words") << "Mon 08:00–18:00 please"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void parses()
    {
        QFETCH(QString, entry);
        QFETCH(QString, written);
        const auto range = ScheduleRange::parse(entry);
        QCOMPARE(range ? range->text() : QString(), written);
    }

    void nextBoundary_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QDateTime>("boundary"); // invalid: none, active for good

        const QStringList weekdays{QStringLiteral("Mon–Fri 08:00–18:00")};
        QTest::newRow("inside on a Monday")
            << weekdays << berlinTime("2027-01-04 09:30") << true << berlinTime("2027-01-04 18:00");
        QTest::newRow("at the start")
            << weekdays << berlinTime("2027-01-04 08:00") << true << berlinTime("2027-01-04 18:00");
        QTest::newRow("at the end: over")
            << weekdays << berlinTime("2027-01-04 18:00") << false << berlinTime("2027-01-05 08:00");
        QTest::newRow("before the start")
            << weekdays << berlinTime("2027-01-04 07:59") << false << berlinTime("2027-01-04 08:00");
        QTest::newRow("Friday evening waits for Monday")
            << weekdays << berlinTime("2027-01-08 19:00") << false << berlinTime("2027-01-11 08:00");
        QTest::newRow("Sunday") << weekdays << berlinTime("2027-01-10 12:00") << false
                                << berlinTime("2027-01-11 08:00");

        const QStringList lateFriday{QStringLiteral("Fri 22:00–02:00")};
        QTest::newRow("Friday night")
            << lateFriday << berlinTime("2027-01-08 23:00") << true << berlinTime("2027-01-09 02:00");
        QTest::newRow("after midnight, started Friday")
            << lateFriday << berlinTime("2027-01-09 01:00") << true << berlinTime("2027-01-09 02:00");
        QTest::newRow("Saturday night does not count")
            << lateFriday << berlinTime("2027-01-09 23:00") << false << berlinTime("2027-01-15 22:00");

        QTest::newRow("ranges that touch are one stretch")
            << QStringList{QStringLiteral("Mon 08:00–12:00"), QStringLiteral("Mon 12:00–14:00")}
            << berlinTime("2027-01-04 11:00") << true << berlinTime("2027-01-04 14:00");
        QTest::newRow("overlapping ranges end with the later")
            << QStringList{QStringLiteral("Mon 08:00–12:00"), QStringLiteral("Mon 10:00–13:00")}
            << berlinTime("2027-01-04 09:00") << true << berlinTime("2027-01-04 13:00");
        QTest::newRow("midnight end runs into the next day's start")
            << QStringList{QStringLiteral("Sun 20:00–24:00"), QStringLiteral("Mon 00:00–06:00")}
            << berlinTime("2027-01-10 21:00") << true << berlinTime("2027-01-11 06:00");

        // 28 March 2027: Berlin's clocks go from 02:00 to 03:00; 31 October: from 03:00 to 02:00.
        QTest::newRow("spring forward: ends by the wall clock")
            << QStringList{QStringLiteral("Sun 01:00–05:00")} << berlinTime("2027-03-28 01:30") << true
            << berlinTime("2027-03-28 05:00");
        QTest::newRow("spring forward: a start in the gap begins as the clock jumps")
            << QStringList{QStringLiteral("Sun 02:30–06:00")} << berlinTime("2027-03-28 01:30") << false
            << berlinTime("2027-03-28 03:00");
        QTest::newRow("fall back: ends by the wall clock")
            << QStringList{QStringLiteral("Sun 01:00–05:00")} << berlinTime("2027-10-31 01:30") << true
            << berlinTime("2027-10-31 05:00");

        QTest::newRow("every hour of the week never ends")
            << QStringList{QStringLiteral("Mon–Sun 00:00–24:00")} << berlinTime("2027-01-06 09:00") << true
            << QDateTime();
        QTest::newRow("the whole week in two ranges never ends")
            << QStringList{QStringLiteral("Mon–Fri 00:00–24:00"), QStringLiteral("Fri 22:00–00:00"),
                           QStringLiteral("Sat–Sun 00:00–24:00")}
            << berlinTime("2027-01-10 23:00") << true << QDateTime();
        QTest::newRow("one hour off in the week ends before it")
            << QStringList{QStringLiteral("Mon 01:00–24:00"), QStringLiteral("Tue–Sun 00:00–24:00")}
            << berlinTime("2027-01-04 09:00") << true << berlinTime("2027-01-11 00:00");
    }
    void nextBoundary()
    {
        QFETCH(QStringList, entries);
        QFETCH(QDateTime, now);
        QFETCH(bool, active);
        QFETCH(QDateTime, boundary);
        const ScheduleState state = scheduleOf(entries).stateAt(now);
        QCOMPARE(state.active, active);
        QCOMPARE(state.boundary.has_value(), boundary.isValid());
        if (boundary.isValid())
            QCOMPARE(state.boundary->toMSecsSinceEpoch(), boundary.toMSecsSinceEpoch());
    }

    void dstStretchesAreRealHours()
    {
        // A 01:00–05:00 night lasts three real hours in spring and five in autumn.
        const Schedule night = scheduleOf({QStringLiteral("Sun 01:00–05:00")});
        const QDateTime spring = berlinTime("2027-03-28 01:00");
        QCOMPARE(spring.secsTo(*night.stateAt(spring).boundary), 3 * 3600);
        const QDateTime autumn = berlinTime("2027-10-31 01:00");
        QCOMPARE(autumn.secsTo(*night.stateAt(autumn).boundary), 5 * 3600);
    }

    void emptyScheduleHasNoBoundary()
    {
        const ScheduleState state = Schedule().stateAt(berlinTime("2027-01-04 09:30"));
        QVERIFY(!state.active);
        QVERIFY(!state.boundary);
    }

    void labelSaysWhenItEnds()
    {
        const QDateTime now = berlinTime("2027-01-08 23:00");
        QCOMPARE(scheduleHoldingLabel(now, berlinTime("2027-01-08 23:30")),
                 QStringLiteral("On schedule until 23:30"));
        QCOMPARE(scheduleHoldingLabel(now, berlinTime("2027-01-09 02:00")),
                 QStringLiteral("On schedule until Sat 02:00"));
        QCOMPARE(scheduleHoldingLabel(now, std::nullopt), QStringLiteral("On schedule"));
    }
};

QTEST_GUILESS_MAIN(ScheduleTest)
#include "test_schedule.moc"
