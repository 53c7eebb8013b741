// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/powersource/PowerSourcePlatform.h"

#include <QString>

namespace stayvane {

class SettingsStore;

namespace settingsKey {
inline const QString onlyOnMainsPower = QStringLiteral("onlyOnMainsPower");
inline const QString stopOnLowBattery = QStringLiteral("stopOnLowBattery");
inline const QString lowBatteryPercent = QStringLiteral("lowBatteryPercent");
} // namespace settingsKey

// When the power supply holds keep-awake back: triggers pause on battery, and everything
// stops below a battery charge. Both off by default.
struct PowerConditionSettings
{
    static constexpr int lowestPercent = 5;
    static constexpr int highestPercent = 95;
    static constexpr int percentStep = 5;

    bool onlyOnMainsPower = false;
    bool stopOnLowBattery = false;
    int lowBatteryPercent = 20;

    // The limit in force: lowBatteryPercent while stopOnLowBattery is on, else 0 (none).
    int stopBelowPercent() const { return stopOnLowBattery ? lowBatteryPercent : 0; }
    // On battery below the limit: every keep-awake stops, the user's own too. A machine on
    // mains power, or without a battery, is never below it.
    bool isBelowLimit(const PowerSourceState& power) const;
    // Whether triggers are held back now: on battery while only mains power counts, or
    // below the limit.
    bool pausesTriggers(const PowerSourceState& power) const;

    // Absent or unusable values give their defaults; a percentage outside 5..95 gives 20.
    static PowerConditionSettings load(const SettingsStore& store);
    void save(SettingsStore& store) const;
    bool operator==(const PowerConditionSettings&) const = default;
};

} // namespace stayvane
