// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ActivationDuration.h"

#include <algorithm>

namespace stayvane {
namespace {

const QString timeFormat = QStringLiteral("HH:mm");
const QString untilPrefix = QStringLiteral("until ");
// Longer fixed lengths come only from a hand-edited file.
constexpr std::chrono::minutes longestFixed = std::chrono::hours(24 * 7);

} // namespace

ActivationDuration ActivationDuration::fixed(std::chrono::minutes length)
{
    ActivationDuration duration;
    duration.m_kind = Kind::fixed;
    duration.m_length = length;
    return duration;
}

ActivationDuration ActivationDuration::until(QTime time)
{
    ActivationDuration duration;
    duration.m_kind = Kind::untilTime;
    // Whole minutes, as the time is shown and stored.
    duration.m_time = QTime(time.hour(), time.minute());
    return duration;
}

QList<ActivationDuration> ActivationDuration::presets()
{
    using namespace std::chrono_literals;
    return {fixed(30min), fixed(1h), fixed(2h), fixed(4h)};
}

QString ActivationDuration::label() const
{
    switch (m_kind) {
    case Kind::indefinitely:
        return QStringLiteral("Indefinitely");
    case Kind::untilTime:
        return QStringLiteral("Until ") + m_time.toString(timeFormat);
    case Kind::fixed:
        break;
    }
    const auto minutes = m_length.count();
    if (minutes % 60 == 0)
        return QStringLiteral("%1 h").arg(minutes / 60);
    return QStringLiteral("%1 min").arg(minutes);
}

std::optional<std::chrono::seconds> ActivationDuration::lengthFrom(const QDateTime& now) const
{
    switch (m_kind) {
    case Kind::indefinitely:
        return std::nullopt;
    case Kind::fixed:
        return m_length;
    case Kind::untilTime:
        break;
    }
    QDateTime end = now;
    end.setTime(m_time);
    if (end <= now)
        end = end.addDays(1);
    return std::chrono::seconds(now.secsTo(end));
}

QString ActivationDuration::rawValue() const
{
    switch (m_kind) {
    case Kind::indefinitely:
        return QStringLiteral("indefinitely");
    case Kind::untilTime:
        return untilPrefix + m_time.toString(timeFormat);
    case Kind::fixed:
        break;
    }
    return QStringLiteral("%1m").arg(m_length.count());
}

std::optional<ActivationDuration> ActivationDuration::fromRawValue(const QString& text)
{
    if (text == QLatin1String("indefinitely"))
        return ActivationDuration();
    if (text.startsWith(untilPrefix)) {
        const QTime time = QTime::fromString(text.mid(untilPrefix.size()), timeFormat);
        if (!time.isValid())
            return std::nullopt;
        return until(time);
    }
    // "90m": one to six digits, then "m".
    const QStringView digits = QStringView(text).chopped(text.endsWith(QLatin1Char('m')) ? 1 : text.size());
    if (digits.isEmpty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const std::chrono::minutes length(digits.toLongLong());
    if (length.count() < 1 || length > longestFixed)
        return std::nullopt;
    return fixed(length);
}

} // namespace stayvane
