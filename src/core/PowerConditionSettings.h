// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace stayvane {

// When the power supply holds keep-awake back: triggers pause on battery, and everything
// stops below a battery charge. Whether they hold back now is the keep-awake reasons' to say.
struct PowerConditionSettings
{
    static constexpr int lowestPercent = 5;
    static constexpr int highestPercent = 95;
    static constexpr int percentStep = 5;

    // The defaults are the settings'.
    bool onlyOnMainsPower;
    bool stopOnLowBattery;
    int lowBatteryPercent;

    // The limit in force: lowBatteryPercent while stopOnLowBattery is on, else 0 (none).
    int stopBelowPercent() const { return stopOnLowBattery ? lowBatteryPercent : 0; }
    bool operator==(const PowerConditionSettings&) const = default;
};

} // namespace stayvane
