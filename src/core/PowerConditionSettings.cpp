// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/PowerConditionSettings.h"

#include "platform/settings/SettingsStore.h"

namespace stayvane {

PowerConditionSettings PowerConditionSettings::load(const SettingsStore& store)
{
    PowerConditionSettings settings;
    settings.onlyOnMainsPower = store.boolForKey(settingsKey::onlyOnMainsPower).value_or(false);
    settings.stopOnLowBattery = store.boolForKey(settingsKey::stopOnLowBattery).value_or(false);
    const qint64 percent = store.integerForKey(settingsKey::lowBatteryPercent);
    if (percent >= lowestPercent && percent <= highestPercent)
        settings.lowBatteryPercent = static_cast<int>(percent);
    return settings;
}

bool PowerConditionSettings::isBelowLimit(const PowerSourceState& power) const
{
    return power.onBattery && power.batteryPercentage && *power.batteryPercentage < stopBelowPercent();
}

bool PowerConditionSettings::pausesTriggers(const PowerSourceState& power) const
{
    return power.hasBattery() && power.onBattery && (onlyOnMainsPower || isBelowLimit(power));
}

void PowerConditionSettings::save(SettingsStore& store) const
{
    SettingsBatch batch(store);
    store.setBool(settingsKey::onlyOnMainsPower, onlyOnMainsPower);
    store.setBool(settingsKey::stopOnLowBattery, stopOnLowBattery);
    store.setInteger(settingsKey::lowBatteryPercent, lowBatteryPercent);
}

} // namespace stayvane
