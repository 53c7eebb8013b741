// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <span>

namespace stayvane {

struct DisplayPreset;

// The virtual display's configuration.
struct DisplayConfig
{
    qint64 width = 1920;
    qint64 height = 1080;
    double refreshRate = 60.0;
    bool hiDPI = true;

    // "1920x1080 @ 60Hz": the rate truncated toward zero; hiDPI is not shown.
    QString label() const;

    // Keyed form with "width", "height", "refreshRate", "hiDPI"; decoding needs all four
    // keys with the right types.
    QJsonObject encode() const;
    static std::optional<DisplayConfig> decode(const QJsonObject& container);

    friend bool operator==(const DisplayConfig&, const DisplayConfig&) = default;

    // The named sizes offered in the Display tab, in the order shown.
    static std::span<const DisplayPreset> presets();
    // The refresh rates offered in the Display tab, in hertz.
    static std::span<const double> refreshRates();
};

// A named configuration; a preset is identified by its name.
struct DisplayPreset
{
    const char* name;
    DisplayConfig config;
};

} // namespace stayvane
