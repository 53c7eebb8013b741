// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace stayvane {

// When the power supply holds keep-awake back: triggers pause on battery, and everything
// stops below a battery charge, after the lid has been closed on battery for a while with no
// external screen (in a bag), and while the processor runs too hot. Whether they hold back
// now is the keep-awake reasons' to say.
struct PowerConditionSettings
{
    static constexpr int lowestPercent = 5;
    static constexpr int highestPercent = 95;
    static constexpr int percentStep = 5;
    static constexpr int longestLidClosedMinutes = 120;
    static constexpr int lowestHotCelsius = 70;
    static constexpr int highestHotCelsius = 105;

    // The defaults are the settings'.
    bool onlyOnMainsPower;
    bool stopOnLowBattery;
    int lowBatteryPercent;
    bool stopWhenLidClosedOnBattery;
    int lidClosedOnBatteryMinutes;
    bool stopWhenHot;
    int hotProcessorCelsius;

    // The limit in force: lowBatteryPercent while stopOnLowBattery is on, else 0 (none).
    int stopBelowPercent() const { return stopOnLowBattery ? lowBatteryPercent : 0; }
    // The heat limit in force: hotProcessorCelsius while stopWhenHot is on, else 0 (none).
    int stopAboveCelsius() const { return stopWhenHot ? hotProcessorCelsius : 0; }
    bool operator==(const PowerConditionSettings&) const = default;
};

} // namespace stayvane
