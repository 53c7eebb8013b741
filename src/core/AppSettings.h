// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/PowerConditionSettings.h"
#include "services/AudioRecovery.h"
#include "services/DisplayConfig.h"
#include "services/MachineBusyWatcher.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace stayvane {

class SettingsStore;

// The user's settings and the keep-awake state resumed at the next start, one field per key
// of the settings file. Every key's name, type, default, range and stored form is in the
// one table in AppSettings.cpp; a default-constructed value holds the defaults.
struct AppSettings
{
    AppSettings();

    // Stored under operationMode as "auto" or "manual": the lid trigger's switch.
    bool automaticMode;
    qint64 displayWidth;
    qint64 displayHeight;
    double displayRefreshRate;
    bool displayHiDPI;
    bool notificationsEnabled;
    bool hotkeyEnabled;
    bool restoreLastConfig;
    bool showInTaskbar;
    bool autoActivateOnLaunch;
    bool triggerMedia;
    bool triggerApps;
    bool triggerFullscreen;
    // "Until the job is done": the levels above which the machine counts as busy, 0 leaving a
    // figure out, and the quiet time in seconds.
    bool triggerBusy;
    qint64 busyNetworkRate;
    qint64 busyDiskRate;
    qint64 busyProcessorPercent;
    qint64 busyQuietSeconds;
    bool triggerScreen;
    bool triggerRemoteSession;
    // Whether the user's activation adds a virtual display (the Display tab's "Add when
    // keeping awake").
    bool virtualDisplayOnActivation;
    // Whether an automatic row starting or stopping sends a (quiet) notification.
    bool notifyAutomaticRows;
    bool onlyOnMainsPower;
    bool stopOnLowBattery;
    qint64 lowBatteryPercent;
    bool stopWhenLidClosedOnBattery;
    qint64 lidClosedOnBatteryMinutes;
    bool stopWhenHot;
    qint64 hotProcessorCelsius;
    // How long the panel's switch keeps awake (ActivationDuration's raw value); empty for
    // the default.
    QString activationDuration;
    // The executable names the running-apps trigger looks for.
    QStringList triggerAppNames;
    bool triggerSchedule;
    // The schedule trigger's active hours, one entry each ("Mon–Fri 08:00–18:00").
    QStringList triggerScheduleHours;
    // While restoreLastConfig is on: whether the user's activation was on, and when a timed
    // one ends (seconds since the epoch).
    bool lastActive;
    std::optional<double> lastActiveUntil;
    // The audio service's recovery state: the output device a routing replaced, absent when
    // there is none, and whether the user wants our own capture sink.
    std::optional<qint64> audioOriginalOutputDevice;
    bool audioCaptureSinkWanted;

    DisplayConfig displayConfig() const;
    void setDisplayConfig(const DisplayConfig& display);
    PowerConditionSettings powerConditions() const;
    BusyThresholds busyThresholds() const;
    void setBusyThresholds(const BusyThresholds& levels);
    void setPowerConditions(const PowerConditionSettings& conditions);
    AudioRecovery audioRecovery() const;
    void setAudioRecovery(const AudioRecovery& recovery);

    // Reads every key; an absent or unusable value gives its default. Reading never writes.
    static AppSettings load(const SettingsStore& store);
    // Writes every key in one batch; an empty text or absent time removes its key. Keys the
    // program does not know stay in the file.
    void save(SettingsStore& store) const;
};

} // namespace stayvane
