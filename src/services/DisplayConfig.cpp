// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/DisplayConfig.h"

#include <array>
#include <cmath>
#include <limits>

namespace stayvane {
namespace {

// Converts a display configuration to a label and to and from JSON, and supplies the fixed lists
// of presets and refresh rates. Decoding is all or nothing: width and height pass through a strict
// integer check, so 1920.0 is accepted while 1920.5 or a string makes the whole result empty.
std::optional<qint64> integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::trunc(number))
        return std::nullopt;
    // toInteger() returns this default when the number does not fit, as with 1e300, which has no
    // fraction and passes the check above. The minimum itself is therefore refused too.
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 exact = value.toInteger(sentinel);
    if (exact == sentinel)
        return std::nullopt;
    return exact;
}

constexpr std::array<DisplayPreset, 3> presetList{{
    {"1080p", {1920, 1080, 60.0, true}},
    {"1440p", {2560, 1440, 60.0, true}},
    {"4K", {3840, 2160, 60.0, true}},
}};

constexpr std::array<double, 3> refreshRateList{30.0, 60.0, 120.0};

} // namespace

std::span<const DisplayPreset> DisplayConfig::presets()
{
    return presetList;
}

std::span<const double> DisplayConfig::refreshRates()
{
    return refreshRateList;
}

QString DisplayConfig::label() const
{
    // 59.94 becomes 59. Casting a double outside the range of qint64 is undefined, so huge or
    // non-finite rates are formatted as doubles instead.
    const double rate = std::trunc(refreshRate);
    const QString rateText = std::isfinite(rate) && std::fabs(rate) < 1e18
                                 ? QString::number(static_cast<qint64>(rate))
                                 : QString::number(rate, 'f', 0);
    return QString::number(width) + QLatin1Char('x') + QString::number(height) + QStringLiteral(" @ ") +
           rateText + QStringLiteral("Hz");
}

QJsonObject DisplayConfig::encode() const
{
    QJsonObject container;
    container.insert(QStringLiteral("width"), width);
    container.insert(QStringLiteral("height"), height);
    container.insert(QStringLiteral("refreshRate"), refreshRate);
    container.insert(QStringLiteral("hiDPI"), hiDPI);
    return container;
}

std::optional<DisplayConfig> DisplayConfig::decode(const QJsonObject& container)
{
    const auto width = integerValue(container.value(QStringLiteral("width")));
    const auto height = integerValue(container.value(QStringLiteral("height")));
    const QJsonValue rate = container.value(QStringLiteral("refreshRate"));
    const QJsonValue hiDPI = container.value(QStringLiteral("hiDPI"));
    // A missing key yields an undefined value, which fails these type checks like a wrong type
    // does.
    if (!width || !height || !rate.isDouble() || !hiDPI.isBool())
        return std::nullopt;
    return DisplayConfig{*width, *height, rate.toDouble(), hiDPI.toBool()};
}

} // namespace stayvane
