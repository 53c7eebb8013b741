// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/powersource/PowerSourcePlatform.h"

namespace stayvane::test {

// A power supply the test sets with change(); starts known, on mains, without a battery.
class FakePowerSource : public PowerSourcePlatform
{
public:
    void start(std::function<void()> handler) override { changed = std::move(handler); }
    void stop() override { changed = nullptr; }
    PowerSourceState state() const override { return current; }

    void change(const PowerSourceState& next)
    {
        current = next;
        if (changed)
            changed();
    }
    void onBattery(double percentage) { change({true, true, percentage}); }
    void onMains(std::optional<double> percentage = std::nullopt) { change({true, false, percentage}); }

    PowerSourceState current{true, false, std::nullopt};
    std::function<void()> changed;
};

} // namespace stayvane::test
