// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace stayvane {

// Active hours on some weekdays, written "Mon–Fri 08:00–18:00", "Sat 10:00–14:00" or
// "Fri 22:00–02:00" (an end at or before the start is on the next day; "24:00" ends at
// midnight). Days are Mon … Sun, one or a range, several joined by commas; an ASCII "-"
// stands for the dash.
struct ScheduleRange
{
    // Bit (day - 1) for each Qt::DayOfWeek the range starts on.
    quint8 days = 0;
    int startMinute = 0;
    int endMinute = 0;

    // The entry's own words; nothing for anything else (no guessing at a near miss).
    static std::optional<ScheduleRange> parse(const QString& entry);
    // The one way it is written back: "Mon–Fri 08:00–18:00".
    QString text() const;
    bool operator==(const ScheduleRange&) const = default;
};

// Where now stands in the schedule: inside active hours until `boundary`, or outside until
// the next start. Without ranges nothing is active and there is no boundary.
struct ScheduleState
{
    bool active = false;
    std::optional<QDateTime> boundary;
};

// The active hours of every range, in the time zone of the time asked about, so that a
// daylight-saving change moves the boundaries with the clock on the wall. Ranges that overlap
// or touch count as one stretch: its end is the first moment nothing is active.
class Schedule
{
public:
    Schedule() = default;
    explicit Schedule(QList<ScheduleRange> ranges) : m_ranges(std::move(ranges)) {}

    const QList<ScheduleRange>& ranges() const { return m_ranges; }
    bool isEmpty() const { return m_ranges.isEmpty(); }
    ScheduleState stateAt(const QDateTime& now) const;

private:
    QList<ScheduleRange> m_ranges;
};

// "On schedule until 18:00", or "until Sat 02:00" when the end is not on now's date.
QString scheduleHoldingLabel(const QDateTime& now, const std::optional<QDateTime>& boundary);

} // namespace stayvane
