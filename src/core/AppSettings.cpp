// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppSettings.h"

#include "platform/settings/SettingsStore.h"

namespace stayvane {
namespace {

// Beyond any real display; a value out here comes from a damaged or hand-edited file.
constexpr qint64 largestSide = 16384;
constexpr double lowestRefreshRate = 1.0;
constexpr double highestRefreshRate = 1000.0;

bool isPlausible(const DisplayConfig& display)
{
    // The comparisons are false for NaN, and infinities fall outside.
    return display.width >= 1 && display.width <= largestSide && display.height >= 1 &&
           display.height <= largestSide && display.refreshRate >= lowestRefreshRate &&
           display.refreshRate <= highestRefreshRate;
}

} // namespace

AppSettings AppSettings::load(const SettingsStore& store)
{
    AppSettings settings;
    settings.automaticMode = store.stringForKey(settingsKey::operationMode) == QLatin1String("auto");

    DisplayConfig display;
    display.width = store.integerForKey(settingsKey::displayWidth);
    display.height = store.integerForKey(settingsKey::displayHeight);
    display.refreshRate = store.doubleForKey(settingsKey::displayRefreshRate);
    display.hiDPI = store.boolForKey(settingsKey::displayHiDPI).value_or(true);
    if (!isPlausible(display))
        display = DisplayConfig{};
    settings.displayConfig = display;

    settings.notificationsEnabled = store.boolForKey(settingsKey::notificationsEnabled).value_or(true);
    settings.hotkeyEnabled = store.boolForKey(settingsKey::hotkeyEnabled).value_or(false);
    settings.restoreLastConfig = store.boolForKey(settingsKey::restoreLastConfig).value_or(true);
    settings.showInDock = store.boolForKey(settingsKey::showInDock).value_or(false);
    settings.autoActivateOnLaunch = store.boolForKey(settingsKey::autoActivateOnLaunch).value_or(false);
    settings.triggerMedia = store.boolForKey(settingsKey::triggerMedia).value_or(false);
    settings.triggerApps = store.boolForKey(settingsKey::triggerApps).value_or(false);
    settings.triggerFullscreen = store.boolForKey(settingsKey::triggerFullscreen).value_or(false);
    settings.virtualDisplayOnActivation =
        store.boolForKey(settingsKey::virtualDisplayOnActivation).value_or(false);
    settings.notifyAutomaticRows = store.boolForKey(settingsKey::notifyAutomaticRows).value_or(false);
    return settings;
}

void AppSettings::save(SettingsStore& store) const
{
    SettingsBatch batch(store);
    store.setString(settingsKey::operationMode,
                    automaticMode ? QStringLiteral("auto") : QStringLiteral("manual"));
    store.setInteger(settingsKey::displayWidth, displayConfig.width);
    store.setInteger(settingsKey::displayHeight, displayConfig.height);
    store.setDouble(settingsKey::displayRefreshRate, displayConfig.refreshRate);
    store.setBool(settingsKey::displayHiDPI, displayConfig.hiDPI);
    store.setBool(settingsKey::notificationsEnabled, notificationsEnabled);
    store.setBool(settingsKey::hotkeyEnabled, hotkeyEnabled);
    store.setBool(settingsKey::restoreLastConfig, restoreLastConfig);
    store.setBool(settingsKey::showInDock, showInDock);
    store.setBool(settingsKey::autoActivateOnLaunch, autoActivateOnLaunch);
    store.setBool(settingsKey::triggerMedia, triggerMedia);
    store.setBool(settingsKey::triggerApps, triggerApps);
    store.setBool(settingsKey::triggerFullscreen, triggerFullscreen);
    store.setBool(settingsKey::virtualDisplayOnActivation, virtualDisplayOnActivation);
    store.setBool(settingsKey::notifyAutomaticRows, notifyAutomaticRows);
}

} // namespace stayvane
