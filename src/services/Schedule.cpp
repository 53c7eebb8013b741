// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/Schedule.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>

namespace stayvane {
namespace {

const QStringList scheduleDayNames = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                      QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                      QStringLiteral("Sun")};
const QString rangeDash = QStringLiteral("–");

// 1 … 7 for Mon … Sun, 0 for anything else.
int scheduleDayNumber(QStringView name)
{
    for (int day = 0; day < scheduleDayNames.size(); ++day) {
        if (scheduleDayNames[day].compare(name, Qt::CaseInsensitive) == 0)
            return day + 1;
    }
    return 0;
}

std::optional<quint8> parseScheduleDays(const QString& text)
{
    quint8 days = 0;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.split(rangeDash);
        if (ends.size() > 2)
            return std::nullopt;
        const int first = scheduleDayNumber(ends.front());
        const int last = scheduleDayNumber(ends.back());
        if (!first || !last)
            return std::nullopt;
        // A range may run across the week's end: "Sat–Mon".
        for (int day = first;; day = day % 7 + 1) {
            days |= quint8(1u << (day - 1));
            if (day == last)
                break;
        }
    }
    return days;
}

std::optional<int> parseScheduleMinute(const QString& text, bool mayBeMidnightEnd)
{
    static const QRegularExpression form(QStringLiteral("^([01][0-9]|2[0-4]):([0-5][0-9])$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int minute = match.captured(1).toInt() * 60 + match.captured(2).toInt();
    if (minute > 24 * 60 || (minute == 24 * 60 && !mayBeMidnightEnd))
        return std::nullopt;
    return minute;
}

QString scheduleMinuteText(int minute)
{
    return QStringLiteral("%1:%2")
        .arg(minute / 60, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

QString scheduleDaysText(quint8 days)
{
    QStringList parts;
    for (int day = 1; day <= 7;) {
        if (!(days & (1u << (day - 1)))) {
            ++day;
            continue;
        }
        int last = day;
        while (last < 7 && (days & (1u << last)))
            ++last;
        parts << (last == day ? scheduleDayNames[day - 1]
                              : scheduleDayNames[day - 1] + rangeDash + scheduleDayNames[last - 1]);
        day = last + 1;
    }
    return parts.join(QLatin1Char(','));
}

struct ScheduleStretch
{
    QDateTime start;
    QDateTime end;
};

// A wall-clock minute of a date in the zone; 24:00 is the next midnight. A minute that the
// clock skips (spring forward) is the moment the clock jumps past it.
QDateTime wallClockTime(QDate date, int minute, const QDateTime& zoneOf)
{
    const QDate day = date.addDays(minute / (24 * 60));
    const QTime time = QTime(0, 0).addSecs(qint64(minute % (24 * 60)) * 60);
    const QTimeZone zone = zoneOf.timeZone();
    const QDateTime wanted(day, time, zone);
    if (wanted.isValid())
        return wanted;
    const QTimeZone::OffsetData jump = zone.nextTransition(QDateTime(day, QTime(0, 0), zone));
    return jump.atUtc.isValid() ? jump.atUtc.toTimeZone(zone) : wanted;
}

} // namespace

std::optional<ScheduleRange> ScheduleRange::parse(const QString& entry)
{
    QString text = entry.trimmed();
    text.replace(QLatin1Char('-'), rangeDash);
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 2)
        return std::nullopt;
    const QStringList times = words[1].split(rangeDash);
    if (times.size() != 2)
        return std::nullopt;
    const auto days = parseScheduleDays(words[0]);
    const auto start = parseScheduleMinute(times[0], false);
    const auto end = parseScheduleMinute(times[1], true);
    if (!days || !start || !end || *start == *end)
        return std::nullopt;
    return ScheduleRange{*days, *start, *end};
}

QString ScheduleRange::text() const
{
    return scheduleDaysText(days) + QLatin1Char(' ') + scheduleMinuteText(startMinute) + rangeDash +
           scheduleMinuteText(endMinute);
}

ScheduleState Schedule::stateAt(const QDateTime& now) const
{
    if (m_ranges.isEmpty())
        return {};
    // A range that started yesterday may still run; eight days ahead reaches every next start.
    std::vector<ScheduleStretch> stretches;
    const QDate today = now.date();
    for (int offset = -1; offset <= 8; ++offset) {
        const QDate date = today.addDays(offset);
        for (const ScheduleRange& range : m_ranges) {
            if (!(range.days & (1u << (date.dayOfWeek() - 1))))
                continue;
            const int endMinute =
                range.endMinute > range.startMinute ? range.endMinute : range.endMinute + 24 * 60;
            stretches.push_back(
                {wallClockTime(date, range.startMinute, now), wallClockTime(date, endMinute, now)});
        }
    }
    std::sort(stretches.begin(), stretches.end(),
              [](const ScheduleStretch& a, const ScheduleStretch& b) { return a.start < b.start; });
    std::vector<ScheduleStretch> merged;
    for (const ScheduleStretch& stretch : stretches) {
        if (!merged.empty() && stretch.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, stretch.end);
        else
            merged.push_back(stretch);
    }
    for (const ScheduleStretch& stretch : merged) {
        if (now < stretch.start)
            return {false, stretch.start};
        // A stretch that runs a whole week from now covers every hour of every day: it
        // never ends (it only looks as if it ended where the days looked at run out).
        if (stretch.end >= now.addDays(7))
            return {true, std::nullopt};
        if (now < stretch.end)
            return {true, stretch.end};
    }
    return {};
}

QString scheduleHoldingLabel(const QDateTime& now, const std::optional<QDateTime>& boundary)
{
    if (!boundary)
        return QStringLiteral("On schedule");
    const QDateTime& end = *boundary;
    const QString time = end.toString(QStringLiteral("HH:mm"));
    if (end.date() == now.date())
        return QStringLiteral("On schedule until ") + time;
    return QStringLiteral("On schedule until ") + scheduleDayNames[end.date().dayOfWeek() - 1] +
           QLatin1Char(' ') + time;
}

} // namespace stayvane
