// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

namespace stayvane {

// What the power supply looks like.
struct PowerSourceState
{
    // Whether the source has answered (or is known to be missing) since monitoring started.
    bool isKnown = false;
    bool onBattery = false;
    // The charge of the machine's batteries taken together, 0 to 100; nothing without a
    // battery.
    std::optional<double> batteryPercentage;

    bool hasBattery() const { return batteryPercentage.has_value(); }
    bool operator==(const PowerSourceState&) const = default;
};

// Mains or battery, and the battery's charge. Nothing is polled: the source reports
// changes as they happen, on the main thread.
class PowerSourcePlatform
{
public:
    virtual ~PowerSourcePlatform() = default;

    // Reads the power source and follows it; `changed` runs after every change of state().
    virtual void start(std::function<void()> changed) = 0;
    virtual void stop() = 0;
    virtual PowerSourceState state() const = 0;
};

} // namespace stayvane
