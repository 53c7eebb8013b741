// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings/SettingsStore.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

namespace stayvane {
namespace {

// Turns stored JSON values into the types callers ask for, on top of the value() and setValue()
// that a concrete store supplies. Each getter fetches the value once and converts it leniently or
// strictly. Integers and doubles also accept booleans and numeric text through numberOf(), and
// fall back to 0. Strings and booleans give nothing for a type they do not take, so callers can
// tell that from a real value.
std::optional<double> numberOf(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

qint64 clampToInteger(double number)
{
    // Text such as "nan" parses as a number, and converting NaN to an integer is undefined.
    if (std::isnan(number))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    // -2^63 itself fits, so only values below it saturate.
    if (number < -limit)
        return std::numeric_limits<qint64>::min();
    // The fraction is cut off towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<qint64>(number);
}

} // namespace

std::optional<QString> SettingsStore::stringForKey(const QString& key) const
{
    const auto stored = value(key);
    if (!stored)
        return std::nullopt;
    if (stored->isString())
        return stored->toString();
    if (stored->isDouble())
        return QString::number(stored->toDouble());
    return std::nullopt;
}

qint64 SettingsStore::integerForKey(const QString& key) const
{
    const auto stored = value(key);
    if (!stored)
        return 0;
    // Integers written by this program keep all 64 bits; text may also hold one exactly.
    if (stored->isDouble() &&
        stored->toInteger(std::numeric_limits<qint64>::min()) != std::numeric_limits<qint64>::min())
        return stored->toInteger();
    // Tried before the double route, which would round "9007199254740993" to 9007199254740992.
    // Text such as "12.7" fails here and becomes 12 below.
    if (stored->isString()) {
        bool ok = false;
        const qint64 exact = stored->toString().trimmed().toLongLong(&ok);
        if (ok)
            return exact;
    }
    const auto number = numberOf(*stored);
    return number ? clampToInteger(*number) : 0;
}

double SettingsStore::doubleForKey(const QString& key) const
{
    const auto stored = value(key);
    if (!stored)
        return 0.0;
    return numberOf(*stored).value_or(0.0);
}

std::optional<bool> SettingsStore::boolForKey(const QString& key) const
{
    const auto stored = value(key);
    if (!stored)
        return std::nullopt;
    if (stored->isBool())
        return stored->toBool();
    if (stored->isDouble()) {
        const double number = stored->toDouble();
        // NaN compares unequal to 0, so without the first test it would count as true.
        return !std::isnan(number) && number != 0.0;
    }
    return std::nullopt;
}

QStringList SettingsStore::stringListForKey(const QString& key) const
{
    QStringList strings;
    const auto stored = value(key);
    if (!stored || !stored->isArray())
        return strings;
    for (const QJsonValue& item : stored->toArray()) {
        // Other items are skipped, not converted: ["a", 3, "b"] gives "a", "b".
        if (item.isString())
            strings.append(item.toString());
    }
    return strings;
}

void SettingsStore::setStringList(const QString& key, const QStringList& value)
{
    setValue(key, QJsonArray::fromStringList(value));
}

} // namespace stayvane
