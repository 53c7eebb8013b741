// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ActivationDuration.h"
#include "core/AppSettings.h"
#include "core/KeepAwakeReasons.h"
#include "core/PowerConditionSettings.h"
#include "services/ObservableObject.h"

#include <chrono>
#include <memory>
#include <vector>

namespace stayvane {

struct Platform;
class AppRunningWatcher;
class AudioService;
class KeepAwakeTrigger;
class LidMonitor;
class LidTrigger;
class MachineBusyWatcher;
class FullscreenWatcher;
class HotkeyService;
class InhibitorsService;
class MediaPlaybackWatcher;
class NotificationService;
class PowerSourceService;
class RemoteSessionWatcher;
class ScheduleTrigger;
class ScreenConnectedWatcher;
class SessionPlatform;
class SettingsStore;
class SleepService;
class SystemMonitorService;
class VirtualDisplayService;
class WorkspaceService;
class ActivationTimer;

// The one central state object: owns the services, holds the user's settings, and turns
// the keep-awake reasons into what keeps the machine awake. Whether keep-awake is on is
// reasons().isActive(), and nothing else.
class AppState : public ObservableObject
{
    Q_OBJECT
public:
    AppState(Platform& platform, SettingsStore& defaults, QObject* parent = nullptr);

    ~AppState() override;

    // The user's own activation, the one door for the switch, the tray, the hotkey, the
    // command line and the bus: with a virtual display where virtualDisplayOnActivation asks
    // for one and the session can make one.
    void activate();
    // The user turns keep-awake off: their activation ends, and holds and triggers that hold
    // now are paused until each has ended once. A display the Display tab made stays.
    void deactivate();
    // Deactivates on the way out, leaving the state to resume at the next start as it was,
    // and removes any virtual display.
    void deactivateForQuit();
    // Activates and deactivates by itself once the duration has passed; deactivating by
    // any means first cancels it.
    void activateFor(std::chrono::seconds duration);
    // Activates and ends the activation as the duration says from now; without an end, a
    // timer already running is cancelled.
    void activateFor(const ActivationDuration& duration);
    // Times the running activation as the duration says from now, or lets it run without an
    // end; nothing while inactive.
    void timeActivation(const ActivationDuration& duration);
    void toggleActive();
    // The duration the panel's switch activates for. Choosing another while active times
    // the running activation anew from now.
    const ActivationDuration& activationDuration() const { return m_activationDuration; }
    void setActivationDuration(const ActivationDuration& value);
    // A timed activation warns this long before its end, offering to extend it by extensionStep.
    static constexpr std::chrono::minutes endingWarningLead{5};
    static constexpr std::chrono::hours extensionStep{1};

    // Triggers, holds and power conditions: each change is applied at once.
    KeepAwakeReasons& reasons() const { return *m_reasons; }
    bool isTriggerEnabled(Trigger trigger) const { return m_reasons->isTriggerEnabled(trigger); }
    // Persisted. The lid trigger is automatic mode: the lid closing activates, opening it
    // deactivates.
    void setTriggerEnabled(Trigger trigger, bool on);
    // Keeps awake until released, for a command or process named by label.
    quint64 holdWhile(const QString& label);
    void releaseHold(quint64 id);
    // What the inhibitors are named after: "Stayvane: Firefox is playing", or "Stayvane:
    // kept awake by the user" for the user's own keep-awake.
    QString inhibitorReason() const;
    static inline const QString userReason = QStringLiteral("kept awake by the user");
    // Flips the launch-at-login registration and announces a change so that views re-read
    // isLaunchAtLoginEnabled(), also after a failure.
    void toggleLaunchAtLogin();
    bool isLaunchAtLoginEnabled() const;
    // Without a tray the panel is a normal window, listed in the taskbar whatever
    // showInTaskbar says.
    void setPanelIsWindow(bool value);

    // Why the last activation failed, in words; empty after one that succeeded.
    const QString& lastActivationFailure() const { return m_activationFailure; }
    DisplayConfig displayConfig() const { return m_settings.displayConfig(); }
    bool notificationsEnabled() const { return m_settings.notificationsEnabled; }
    bool hotkeyEnabled() const { return m_settings.hotkeyEnabled; }
    bool restoreLastConfig() const { return m_settings.restoreLastConfig; }
    bool showInTaskbar() const { return m_settings.showInTaskbar; }
    bool autoActivateOnLaunch() const { return m_settings.autoActivateOnLaunch; }
    bool virtualDisplayOnActivation() const { return m_settings.virtualDisplayOnActivation; }
    bool notifyAutomaticRows() const { return m_settings.notifyAutomaticRows; }

    void setDisplayConfig(const DisplayConfig& value);
    void setNotificationsEnabled(bool value);
    void setHotkeyEnabled(bool value);
    void setRestoreLastConfig(bool value);
    void setShowInTaskbar(bool value);
    void setAutoActivateOnLaunch(bool value);
    void setVirtualDisplayOnActivation(bool value);
    void setNotifyAutomaticRows(bool value);
    // The programs the running-apps trigger looks for; stored at once.
    QStringList triggerAppNames() const;
    void setTriggerAppNames(const QStringList& names);
    // The schedule trigger's active hours as it reads them; stored at once.
    QStringList scheduleHours() const;
    void setScheduleHours(const QStringList& entries);

    // When the power supply holds keep-awake back (persisted).
    PowerConditionSettings powerConditions() const { return m_settings.powerConditions(); }
    void setPowerConditions(const PowerConditionSettings& value);
    // The "Until the job is done" row's levels.
    BusyThresholds busyThresholds() const { return m_settings.busyThresholds(); }
    void setBusyThresholds(const BusyThresholds& value);

    VirtualDisplayService& virtualDisplayService() const { return *m_virtualDisplayService; }
    SleepService& sleepService() const { return *m_sleepService; }
    NotificationService& notificationService() const { return *m_notificationService; }
    AudioService& audioService() const { return *m_audioService; }
    SystemMonitorService& systemMonitorService() const { return *m_systemMonitorService; }
    WorkspaceService& workspaceService() const { return *m_workspaceService; }
    ActivationTimer& activationTimer() const { return *m_activationTimer; }
    LidMonitor& lidMonitor() const { return *m_lidMonitor; }
    MediaPlaybackWatcher& mediaPlaybackWatcher() const { return *m_mediaPlaybackWatcher; }
    HotkeyService& hotkeyService() const { return *m_hotkeyService; }
    PowerSourceService& powerSourceService() const { return *m_powerSourceService; }
    AppRunningWatcher& appRunningWatcher() const { return *m_appRunningWatcher; }
    FullscreenWatcher& fullscreenWatcher() const { return *m_fullscreenWatcher; }
    InhibitorsService& inhibitorsService() const { return *m_inhibitorsService; }
    ScheduleTrigger& scheduleTrigger() const { return *m_scheduleTrigger; }
    MachineBusyWatcher& machineBusyWatcher() const { return *m_machineBusyWatcher; }
    ScreenConnectedWatcher& screenWatcher() const { return *m_screenWatcher; }
    RemoteSessionWatcher& remoteSessionWatcher() const { return *m_remoteSessionWatcher; }

private:
    // A trigger, the reason it holds for, and the setting that switches it.
    struct RegisteredTrigger
    {
        Trigger id;
        KeepAwakeTrigger* trigger;
        bool AppSettings::*enabled;
    };
    void registerTriggers();
    const RegisteredTrigger& registered(Trigger id) const;
    void followTrigger(Trigger id);
    // Adds to the time left of a timed activation; nothing without one.
    void extendActivation(std::chrono::seconds duration);
    QStringList serviceLimitations() const;
    void subscribeToServices();
    void warnActivationEnding();
    void followServices();
    bool wantsDisplay() const;
    void startKeepingAwake(bool withDisplay, bool allMeasures = true);
    void stopKeepingAwake(const QString& announcement = QStringLiteral("Stayvane Deactivated"));
    void endUserActivation();
    void announceUsersKeepAwake(const QString& displayLabel, bool displayMissing);
    void announceAutomaticRow(bool started, const QString& label);
    void applyReasons();
    // Every change of a setting: announced, stored, then saved with the others.
    template <typename T> void changeSetting(T AppSettings::*field, const T& value)
    {
        publish(m_settings.*field, value);
        saveSettings();
    }
    void saveSettings();
    void applyActivationPolicy();
    void scheduleLaunchActivation();
    void saveActiveState();
    void announceActivationOnceAnswered();
    // Runs a change of what the power conditions and guards look at, then applies what it
    // changed.
    template <typename Change> void changeConditions(Change change);
    void applyPowerConditions();
    void stopForLowBattery();
    // Watches the screens and the temperature, and runs the lid guard's clock, only while the
    // guards need them; the lid switch goes back to the desktop while a guard holds.
    void followGuards();
    void restartLidClosedClock(int previousMinutes);
    void letGoForGuard(Guard guard);
    QString guardReason(Guard guard) const;
    void updateInhibitorReason();

    // What this object has set going for the reasons: the sleep service's measures, and a
    // virtual display of its own (not one the Display tab made).
    bool m_keepingAwake = false;
    bool m_ownsDisplay = false;
    // The user was told that keep-awake is on, and is told when it ends.
    bool m_announced = false;
    QString m_activationFailure;
    bool m_monitorChangePending = false;
    bool m_quitting = false;
    bool m_panelIsWindow = false;
    // Set from activation until the sleep service has answered every request.
    bool m_announcingActivation = false;
    QString m_activationToAnnounce;        // the virtual display's label; empty without one
    bool m_announceDisplayMissing = false; // one was wanted, and the session cannot make one
    AppSettings m_settings;
    ActivationDuration m_activationDuration;
    std::unique_ptr<KeepAwakeReasons> m_reasons;
    std::unique_ptr<VirtualDisplayService> m_virtualDisplayService;
    std::unique_ptr<SleepService> m_sleepService;
    std::unique_ptr<LidMonitor> m_lidMonitor;
    std::unique_ptr<LidTrigger> m_lidTrigger;
    std::unique_ptr<MediaPlaybackWatcher> m_mediaPlaybackWatcher;
    std::unique_ptr<NotificationService> m_notificationService;
    std::unique_ptr<HotkeyService> m_hotkeyService;
    std::unique_ptr<AudioService> m_audioService;
    std::unique_ptr<SystemMonitorService> m_systemMonitorService;
    std::unique_ptr<WorkspaceService> m_workspaceService;
    std::unique_ptr<PowerSourceService> m_powerSourceService;
    std::unique_ptr<AppRunningWatcher> m_appRunningWatcher;
    std::unique_ptr<FullscreenWatcher> m_fullscreenWatcher;
    std::unique_ptr<InhibitorsService> m_inhibitorsService;
    std::unique_ptr<ScheduleTrigger> m_scheduleTrigger;
    // Gone before the system monitor it watches.
    std::unique_ptr<MachineBusyWatcher> m_machineBusyWatcher;
    std::unique_ptr<ScreenConnectedWatcher> m_screenWatcher;
    std::unique_ptr<RemoteSessionWatcher> m_remoteSessionWatcher;
    std::vector<RegisteredTrigger> m_triggers;
    SettingsStore& m_defaults;
    std::unique_ptr<ActivationTimer> m_activationTimer;
    // How long the lid has been closed on battery with no external screen.
    std::unique_ptr<ActivationTimer> m_lidClosedClock;
    bool m_watchingTemperature = false;
    bool m_lidSwitchReleasedForGuard = false;
    SessionPlatform& m_session;
};

} // namespace stayvane
