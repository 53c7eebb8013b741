// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/DisplayConfig.h"

namespace stayvane {

class SettingsStore;

namespace settingsKey {
inline const QString operationMode = QStringLiteral("operationMode");
inline const QString displayWidth = QStringLiteral("displayWidth");
inline const QString displayHeight = QStringLiteral("displayHeight");
inline const QString displayRefreshRate = QStringLiteral("displayRefreshRate");
inline const QString displayHiDPI = QStringLiteral("displayHiDPI");
inline const QString notificationsEnabled = QStringLiteral("notificationsEnabled");
inline const QString hotkeyEnabled = QStringLiteral("hotkeyEnabled");
inline const QString restoreLastConfig = QStringLiteral("restoreLastConfig");
inline const QString showInDock = QStringLiteral("showInDock");
inline const QString autoActivateOnLaunch = QStringLiteral("autoActivateOnLaunch");
inline const QString audioOriginalOutputDeviceID = QStringLiteral("audioOriginalOutputDeviceID");
// The keep-awake state to resume at the next start while restoreLastConfig is on: whether
// it was active, and when a timed activation ends (seconds since the epoch).
inline const QString lastActive = QStringLiteral("lastActive");
inline const QString lastActiveUntil = QStringLiteral("lastActiveUntil");
// How long the panel's switch keeps awake (ActivationDuration's raw value).
inline const QString activationDuration = QStringLiteral("activationDuration");
// Whether each trigger keeps the machine awake (the lid's is operationMode).
inline const QString triggerMedia = QStringLiteral("triggerMedia");
inline const QString triggerApps = QStringLiteral("triggerApps");
inline const QString triggerFullscreen = QStringLiteral("triggerFullscreen");
// Whether the user's activation adds a virtual display (the Display tab's "Add when keeping
// awake"); absent from the files of earlier versions, which get the default: no display.
inline const QString virtualDisplayOnActivation = QStringLiteral("virtualDisplayOnActivation");
// Whether an automatic row starting or stopping sends a (quiet) notification.
inline const QString notifyAutomaticRows = QStringLiteral("notifyAutomaticRows");
// The executable names the running-apps trigger looks for, an array of strings, written
// on its own whenever the list is edited.
inline const QString triggerAppNames = QStringLiteral("triggerAppNames");
} // namespace settingsKey

// The user's settings as AppState holds them; the values here are the defaults.
struct AppSettings
{
    // Stored under operationMode as "auto" or "manual": the lid trigger's switch.
    bool automaticMode = false;
    DisplayConfig displayConfig;
    bool notificationsEnabled = true;
    bool hotkeyEnabled = false;
    bool restoreLastConfig = true;
    bool showInDock = false;
    bool autoActivateOnLaunch = false;
    bool triggerMedia = false;
    bool triggerApps = false;
    bool triggerFullscreen = false;
    bool virtualDisplayOnActivation = false;
    bool notifyAutomaticRows = false;

    // Reads every key; anything absent or unusable gives its default, and an unusable
    // display size or rate gives the whole default display configuration.
    static AppSettings load(const SettingsStore& store);
    // Writes every key in one batch.
    void save(SettingsStore& store) const;
};

} // namespace stayvane
