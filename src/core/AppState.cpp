// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppState.h"

#include "core/ActivationTimer.h"
#include "platform/Platform.h"
#include "platform/log/Logger.h"
#include "platform/session/SessionPlatform.h"
#include "platform/settings/SettingsStore.h"
#include "services/AppRunningWatcher.h"
#include "services/AudioService.h"
#include "services/FullscreenWatcher.h"
#include "services/HotkeyService.h"
#include "services/InhibitorsService.h"
#include "services/LidMonitor.h"
#include "services/LidTrigger.h"
#include "services/MachineBusyWatcher.h"
#include "services/MediaPlaybackWatcher.h"
#include "services/NotificationService.h"
#include "services/PowerSourceService.h"
#include "services/RemoteSessionWatcher.h"
#include "services/ScheduleTrigger.h"
#include "services/ScreenConnectedWatcher.h"
#include "services/SleepService.h"
#include "services/SystemMonitorService.h"
#include "services/VirtualDisplayService.h"
#include "services/WorkspaceService.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace stayvane {

AppState::AppState(Platform& platform, SettingsStore& defaults, QObject* parent)
    : ObservableObject(parent),
      m_virtualDisplayService(std::make_unique<VirtualDisplayService>(*platform.display)),
      m_sleepService(std::make_unique<SleepService>(*platform.power)),
      m_lidMonitor(std::make_unique<LidMonitor>(*platform.lid)),
      m_lidTrigger(std::make_unique<LidTrigger>(*m_lidMonitor)),
      m_notificationService(std::make_unique<NotificationService>(*platform.notify)),
      m_hotkeyService(std::make_unique<HotkeyService>(*platform.keys)),
      m_systemMonitorService(std::make_unique<SystemMonitorService>(*platform.sysInfo)),
      m_workspaceService(std::make_unique<WorkspaceService>(*platform.workspace)),
      m_powerSourceService(std::make_unique<PowerSourceService>(*platform.powerSource)),
      m_appRunningWatcher(std::make_unique<AppRunningWatcher>(*platform.processes)),
      m_fullscreenWatcher(std::make_unique<FullscreenWatcher>(*platform.focus)),
      m_inhibitorsService(std::make_unique<InhibitorsService>(*platform.inhibitors)),
      m_scheduleTrigger(std::make_unique<ScheduleTrigger>(*platform.wallClock)), m_defaults(defaults),
      m_activationTimer(std::make_unique<ActivationTimer>([this] {
          if (m_activationTimer->hasWarned())
              Logger::shared().info(QStringLiteral("Timed activation was not extended"));
          Logger::shared().info(QStringLiteral("Timed activation ended"));
          endUserActivation();
      })),
      m_lidClosedClock(std::make_unique<ActivationTimer>(
          [this] { changeConditions([this] { m_reasons->setBagTimeUp(); }); })),
      m_session(*platform.session)
{
    m_settings = AppSettings::load(m_defaults);
    m_audioService = std::make_unique<AudioService>(*platform.audio, m_settings.audioRecovery(),
                                                    [this](const AudioRecovery& recovery) {
                                                        Q_EMIT willChange();
                                                        m_settings.setAudioRecovery(recovery);
                                                        saveSettings();
                                                    });
    m_reasons = std::make_unique<KeepAwakeReasons>();
    m_mediaPlaybackWatcher = std::make_unique<MediaPlaybackWatcher>(*platform.media);
    m_machineBusyWatcher = std::make_unique<MachineBusyWatcher>(*m_systemMonitorService);
    m_machineBusyWatcher->setThresholds(m_settings.busyThresholds());
    m_screenWatcher = std::make_unique<ScreenConnectedWatcher>(*platform.screens);
    // Our own virtual display is no external screen; its name is known once it is shown.
    connect(
        m_virtualDisplayService.get(), &ObservableObject::willChange, m_screenWatcher.get(),
        [this] { m_screenWatcher->setOwnDisplayName(m_virtualDisplayService->systemName()); },
        Qt::QueuedConnection);
    m_remoteSessionWatcher = std::make_unique<RemoteSessionWatcher>(*platform.remoteSessions);
    registerTriggers();
    for (const RegisteredTrigger& registration : m_triggers)
        m_reasons->setTriggerEnabled(registration.id, m_settings.*registration.enabled);
    applyPowerConditions();
    m_appRunningWatcher->setExecutables(m_settings.triggerAppNames);
    m_scheduleTrigger->setEntries(m_settings.triggerScheduleHours);
    m_activationDuration =
        ActivationDuration::fromRawValue(m_settings.activationDuration).value_or(ActivationDuration());
    m_activationTimer->setWarning(endingWarningLead, [this] { warnActivationEnding(); });
    m_workspaceService->setOnFailure([this](const QString& message) {
        m_notificationService->send(QStringLiteral("Stayvane Error"), message,
                                    NotificationService::Kind::error);
    });
    m_notificationService->setEnabled(m_settings.notificationsEnabled);
    m_notificationService->requestAuthorization();
    applyActivationPolicy();
    subscribeToServices();

    // The state is read when the posted toggle runs, not when the key was pressed.
    QPointer<AppState> self(this);
    m_hotkeyService->setOnToggle([self] {
        if (self)
            QMetaObject::invokeMethod(self, &AppState::toggleActive, Qt::QueuedConnection);
    });
    if (m_settings.hotkeyEnabled)
        m_hotkeyService->start();
    m_lidMonitor->start();
    m_powerSourceService->start();
    for (const RegisteredTrigger& registration : m_triggers)
        registration.trigger->setEnabled(m_settings.*registration.enabled);

    scheduleLaunchActivation();
    for (const QString& limitation : serviceLimitations())
        Logger::shared().info(limitation);
    Logger::shared().info(QStringLiteral("Stayvane initialized (mode=") +
                          (m_settings.automaticMode ? QStringLiteral("auto") : QStringLiteral("manual")) +
                          QLatin1Char(')'));
}

// Every trigger with the setting that switches it. A new trigger is its class, its name in
// Trigger, a line here and its switch in the settings.
void AppState::registerTriggers()
{
    m_triggers = {
        {Trigger::lid, m_lidTrigger.get(), &AppSettings::automaticMode},
        {Trigger::media, m_mediaPlaybackWatcher.get(), &AppSettings::triggerMedia},
        {Trigger::apps, m_appRunningWatcher.get(), &AppSettings::triggerApps},
        {Trigger::fullscreen, m_fullscreenWatcher.get(), &AppSettings::triggerFullscreen},
        {Trigger::schedule, m_scheduleTrigger.get(), &AppSettings::triggerSchedule},
        {Trigger::busy, m_machineBusyWatcher.get(), &AppSettings::triggerBusy},
        {Trigger::screen, m_screenWatcher.get(), &AppSettings::triggerScreen},
        {Trigger::remoteSession, m_remoteSessionWatcher.get(), &AppSettings::triggerRemoteSession},
    };
}

const AppState::RegisteredTrigger& AppState::registered(Trigger id) const
{
    return *std::find_if(m_triggers.begin(), m_triggers.end(),
                         [id](const RegisteredTrigger& registration) { return registration.id == id; });
}

// Runs after construction and after any lid value already queued. Activation on launch
// wins over the state resumed from the last run.
void AppState::scheduleLaunchActivation()
{
    QPointer<AppState> self(this);
    if (m_settings.autoActivateOnLaunch) {
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->activate();
        });
        return;
    }
    if (!m_settings.restoreLastConfig || !m_settings.lastActive)
        return;
    std::optional<std::chrono::seconds> remaining;
    if (const auto until = m_settings.lastActiveUntil) {
        // Bounded while still a double: an end of 1e300 cannot overflow, and a timer a month
        // away resumes for the longest an activation may last.
        const double left = *until - double(QDateTime::currentSecsSinceEpoch());
        remaining = std::chrono::seconds(
            left > 0 ? static_cast<qint64>(std::min(left, double(ActivationTimer::longest.count()))) : 0);
        if (remaining->count() <= 0) {
            Logger::shared().info(QStringLiteral("Last timed activation has ended; starting inactive"));
            saveActiveState();
            return;
        }
    }
    QTimer::singleShot(0, this, [self, remaining] {
        if (!self)
            return;
        Logger::shared().info(QStringLiteral("Restoring last state: active"));
        if (remaining)
            self->activateFor(*remaining);
        else
            self->activate();
    });
}

QStringList AppState::serviceLimitations() const
{
    QStringList lines;
    if (const QString reason = m_virtualDisplayService->unavailableReason(); !reason.isEmpty())
        lines << QStringLiteral("Virtual display unavailable: ") + reason;
    if (const QString reason = m_hotkeyService->globalKeysUnavailableReason(); !reason.isEmpty())
        lines << QStringLiteral("Global hotkey unavailable: ") + reason;
    return lines;
}

AppState::~AppState() = default;

// Service changes arrive one event-loop turn later (queued), and never after this object
// is gone: the connections die with it.
QStringList AppState::triggerAppNames() const
{
    return m_appRunningWatcher->executables();
}

void AppState::setTriggerAppNames(const QStringList& names)
{
    m_appRunningWatcher->setExecutables(names);
    m_settings.triggerAppNames = m_appRunningWatcher->executables();
    saveSettings();
}

QStringList AppState::scheduleHours() const
{
    return m_scheduleTrigger->entries();
}

void AppState::setScheduleHours(const QStringList& entries)
{
    m_scheduleTrigger->setEntries(entries);
    m_settings.triggerScheduleHours = m_scheduleTrigger->entries();
    saveSettings();
}

void AppState::subscribeToServices()
{
    // A trigger reports once its new state is stored: it is applied at once.
    for (const RegisteredTrigger& registration : m_triggers) {
        const Trigger id = registration.id;
        connect(registration.trigger, &KeepAwakeTrigger::holdingChanged, this,
                [this, id] { followTrigger(id); });
        connect(registration.trigger, &ObservableObject::willChange, this, &ObservableObject::willChange,
                Qt::QueuedConnection);
    }
    const auto reannounceAndUpdate = [this] {
        Q_EMIT willChange();
        followServices();
    };
    connect(m_sleepService.get(), &ObservableObject::willChange, this, reannounceAndUpdate,
            Qt::QueuedConnection);
    connect(m_virtualDisplayService.get(), &ObservableObject::willChange, this, reannounceAndUpdate,
            Qt::QueuedConnection);
    connect(m_lidMonitor.get(), &ObservableObject::willChange, this, &ObservableObject::willChange,
            Qt::QueuedConnection);
    connect(m_hotkeyService.get(), &ObservableObject::willChange, this, &ObservableObject::willChange,
            Qt::QueuedConnection);
    connect(m_audioService.get(), &ObservableObject::willChange, this, &ObservableObject::willChange,
            Qt::QueuedConnection);
    connect(m_inhibitorsService.get(), &ObservableObject::willChange, this, &ObservableObject::willChange,
            Qt::QueuedConnection);
    // A refresh stores all its figures at once: announce the burst once, a turn later.
    connect(m_systemMonitorService.get(), &ObservableObject::willChange, this, [this] {
        if (m_monitorChangePending)
            return;
        m_monitorChangePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_monitorChangePending = false;
                Q_EMIT willChange();
            },
            Qt::QueuedConnection);
    });
    connect(m_activationTimer.get(), &ObservableObject::willChange, this, &ObservableObject::willChange,
            Qt::QueuedConnection);
    connect(m_powerSourceService.get(), &ObservableObject::willChange, this, &ObservableObject::willChange,
            Qt::QueuedConnection);
    connect(m_powerSourceService.get(), &PowerSourceService::powerSourcePublished, this,
            &AppState::applyPowerConditions, Qt::QueuedConnection);
    connect(m_lidMonitor.get(), &LidMonitor::lidStatePublished, this, &AppState::applyPowerConditions,
            Qt::QueuedConnection);
    connect(m_screenWatcher.get(), &ScreenConnectedWatcher::externalScreensChanged, this,
            &AppState::applyPowerConditions, Qt::QueuedConnection);
    connect(m_systemMonitorService.get(), &SystemMonitorService::sampled, this,
            &AppState::applyPowerConditions, Qt::QueuedConnection);
    connect(m_reasons.get(), &ObservableObject::willChange, this, &AppState::followGuards,
            Qt::QueuedConnection);
    connect(m_reasons.get(), &KeepAwakeReasons::guardLetGo, this, &AppState::letGoForGuard);
    connect(m_reasons.get(), &ObservableObject::willChange, this, &ObservableObject::willChange,
            Qt::QueuedConnection);
    // Renamed once the change is stored; also when nothing holds yet, for the next activation.
    connect(m_reasons.get(), &ObservableObject::willChange, this, &AppState::updateInhibitorReason,
            Qt::QueuedConnection);
    connect(m_reasons.get(), &KeepAwakeReasons::userActivationStoppedByBattery, this,
            &AppState::stopForLowBattery);
    // The user's own activation may end while something else keeps the program active.
    connect(m_reasons.get(), &ObservableObject::willChange, this, &AppState::saveActiveState,
            Qt::QueuedConnection);
}

// Announced once the services were asked: views re-read a turn later, after the services'
// own notices.
void AppState::activate()
{
    m_reasons->setUserActive(true);
    startKeepingAwake(wantsDisplay());
    saveActiveState();
    Q_EMIT willChange();
}

// Keeps the machine awake with the sleep service's measures (all of them, or as the user set
// them by hand), and with a virtual display when asked for one; keep-awake that runs already
// only gains the display. The user is told once their own reasons hold.
void AppState::startKeepingAwake(bool withDisplay, bool allMeasures)
{
    // Where the session has no way to make a virtual display at all (Wayland without
    // evdi), keeping the machine awake still works: activate without one.
    const bool displayMissing = withDisplay && !m_virtualDisplayService->isApiAvailable();
    const bool addDisplay = withDisplay && !displayMissing && !m_virtualDisplayService->isDisplayCreated() &&
                            !m_virtualDisplayService->isDisplayPending();
    if (m_keepingAwake && !addDisplay) {
        announceUsersKeepAwake(QString(), false);
        return;
    }

    updateInhibitorReason();
    const QString label = m_settings.displayConfig().label();
    QString failure;
    // Density is the display tab's choice; activation always asks for a plain display.
    if (const auto error = addDisplay
                               ? m_virtualDisplayService->createDisplay(m_settings.displayConfig(), false)
                               : std::nullopt)
        failure = description(*error);
    else if (const int status = m_keepingAwake || !allMeasures ? 0 : m_sleepService->preventSleep();
             status != 0)
        failure = QStringLiteral("Sleep prevention failed (status %1)").arg(status);

    if (failure != m_activationFailure) {
        Q_EMIT willChange();
        m_activationFailure = failure;
    }
    if (failure.isEmpty()) {
        m_keepingAwake = true;
        m_ownsDisplay = m_ownsDisplay || addDisplay;
        Logger::shared().info(addDisplay ? QStringLiteral("Activated: ") + label
                                         : QStringLiteral("Activated without a virtual display"));
        announceUsersKeepAwake(addDisplay ? label : QString(), displayMissing);
        return;
    }
    Logger::shared().error(QStringLiteral("Activation failed: ") + failure);
    m_reasons->setUserActive(false);
    m_notificationService->send(QStringLiteral("Stayvane Error"),
                                QStringLiteral("Failed to activate: ") + failure,
                                NotificationService::Kind::error);
    // What else holds keeps the machine awake, without the display that failed.
    if (!m_reasons->isActive())
        stopKeepingAwake();
    else if (!m_keepingAwake && addDisplay)
        startKeepingAwake(false);
}

// The display comes with keep-awake only where the user asked for it: with their activation
// and with automatic mode's lid, never with the other triggers.
bool AppState::wantsDisplay() const
{
    return m_settings.virtualDisplayOnActivation &&
           (m_reasons->isUserActive() || m_reasons->triggerCounts(Trigger::lid));
}

// Once per run of keep-awake, and only for the user's own reasons: a trigger alone is quiet.
void AppState::announceUsersKeepAwake(const QString& displayLabel, bool displayMissing)
{
    if (m_announced || !m_reasons->isUsersOwn())
        return;
    m_announced = true;
    m_activationToAnnounce = displayLabel;
    m_announceDisplayMissing = displayMissing;
    m_announcingActivation = true;
    announceActivationOnceAnswered();
}

// The notification tells what holds: it waits until the sleep service has every answer.
void AppState::announceActivationOnceAnswered()
{
    if (!m_announcingActivation || m_sleepService->isWaitingForAnswers())
        return;
    m_announcingActivation = false;
    const QStringList unheld = m_sleepService->unheldInhibitorNames();
    const QString sleepText = unheld.isEmpty() ? QStringLiteral("Sleep prevention enabled.")
                                               : QStringLiteral("Not held: ") +
                                                     unheld.join(QStringLiteral(", ")) + QLatin1Char('.');
    m_notificationService->send(
        QStringLiteral("Stayvane Activated"),
        m_activationToAnnounce.isEmpty()
            ? sleepText + (m_announceDisplayMissing ? QStringLiteral(" No virtual display in this session.")
                                                    : QString())
            : QStringLiteral("Virtual display created (") + m_activationToAnnounce + QStringLiteral("). ") +
                  sleepText,
        NotificationService::Kind::state);
}

// Off unless the user asked for them: one quiet notice naming the row.
void AppState::announceAutomaticRow(bool started, const QString& label)
{
    if (!m_settings.notifyAutomaticRows)
        return;
    if (started)
        m_notificationService->send(QStringLiteral("Keeping awake: ") + label, QString(),
                                    NotificationService::Kind::automatic);
    else
        m_notificationService->send(QStringLiteral("No longer keeping awake: ") + label,
                                    m_reasons->isActive() ? QStringLiteral("Keep-awake stays on.")
                                                          : QStringLiteral("Normal sleep behavior restored."),
                                    NotificationService::Kind::automatic);
}

void AppState::activateFor(std::chrono::seconds duration)
{
    activate();
    if (!m_reasons->isUserActive())
        return;
    m_activationTimer->start(duration);
    saveActiveState();
    Logger::shared().info(QStringLiteral("Active for %1 s").arg(duration.count()));
}

void AppState::activateFor(const ActivationDuration& duration)
{
    activate();
    timeActivation(duration);
}

void AppState::timeActivation(const ActivationDuration& duration)
{
    if (!m_reasons->isUserActive())
        return;
    if (const auto length = duration.lengthFrom(QDateTime::currentDateTime())) {
        m_activationTimer->start(*length);
        Logger::shared().info(QStringLiteral("Active for %1 s").arg(length->count()));
    } else if (m_activationTimer->isRunning()) {
        m_activationTimer->cancel();
        Logger::shared().info(QStringLiteral("Active indefinitely"));
    }
    saveActiveState();
}

void AppState::extendActivation(std::chrono::seconds duration)
{
    if (!m_activationTimer->isRunning())
        return;
    m_activationTimer->extend(duration);
    saveActiveState();
}

void AppState::setActivationDuration(const ActivationDuration& value)
{
    publish(m_activationDuration, value);
    m_settings.activationDuration = value.rawValue();
    saveSettings();
    timeActivation(value);
}

void AppState::warnActivationEnding()
{
    const QDateTime end = QDateTime::currentDateTime().addSecs(
        m_activationTimer->remaining().value_or(std::chrono::seconds::zero()).count());
    Logger::shared().info(QStringLiteral("Timed activation ends in 5 minutes"));
    QPointer<AppState> self(this);
    m_notificationService->sendWithAction(
        QStringLiteral("Keep-awake ends in 5 minutes"),
        QStringLiteral("Sleep is allowed again at ") + end.toString(QStringLiteral("HH:mm")) +
            QLatin1Char('.'),
        {QStringLiteral("extend"), QStringLiteral("Extend 1 hour"), [self] {
             if (!self)
                 return;
             if (!self->m_activationTimer->isRunning()) {
                 Logger::shared().info(
                     QStringLiteral("Timed activation has already ended; nothing to extend"));
                 return;
             }
             self->extendActivation(extensionStep);
             Logger::shared().info(QStringLiteral("Timed activation extended by 1 hour"));
         }});
}

void AppState::deactivate()
{
    m_reasons->userTurnsOff();
    stopKeepingAwake();
    saveActiveState();
    Q_EMIT willChange();
}

// The user's activation has run out: what else holds keeps the machine awake, without the
// display that came with the activation.
void AppState::endUserActivation()
{
    m_reasons->setUserActive(false);
    applyReasons();
    if (m_keepingAwake && m_ownsDisplay && !wantsDisplay()) {
        m_ownsDisplay = false;
        m_virtualDisplayService->destroyDisplay();
    }
}

void AppState::applyReasons()
{
    if (!m_reasons->isActive()) {
        if (m_keepingAwake)
            stopKeepingAwake();
        return;
    }
    // Once only triggers hold, their end is as quiet as their start.
    if (!m_reasons->isUsersOwn())
        m_announced = false;
    startKeepingAwake(wantsDisplay());
}

// Automatic mode's lid also answers a value that repeats the last: opening the lid ends
// keep-awake altogether, also an activation of the user's own.
void AppState::followTrigger(Trigger id)
{
    const KeepAwakeTrigger& trigger = *registered(id).trigger;
    const bool wasActive = m_reasons->isActive();
    if (trigger.isEnabled() && trigger.isHolding() != wasActive) {
        if (const QString line = trigger.changeLogLine(trigger.isHolding()); !line.isEmpty())
            Logger::shared().info(line);
    }
    const bool counted = m_reasons->triggerCounts(id);
    const QString previousLabel = m_reasons->triggerLabel(id);
    const QString label = trigger.holdingLabel();
    m_reasons->setTriggerHolding(id, trigger.isHolding(), label);
    const bool counts = m_reasons->triggerCounts(id);
    if (counts != counted)
        Logger::shared().info(counted ? QStringLiteral("Trigger ended")
                                      : QStringLiteral("Trigger: ") + label);
    applyReasons();
    // A row that names its reason anew (the player's own name once read) says so in place.
    if (counts != counted || (counts && label != previousLabel))
        announceAutomaticRow(counts, counts ? label : previousLabel);
    if (trigger.isEnabled() && trigger.endEndsKeepAwake() && !trigger.isHolding() && wasActive)
        deactivate();
}

void AppState::setTriggerEnabled(Trigger id, bool on)
{
    const RegisteredTrigger& registration = registered(id);
    Q_EMIT willChange();
    m_settings.*registration.enabled = on;
    m_reasons->setTriggerEnabled(id, on);
    registration.trigger->setEnabled(on);
    saveSettings();
    applyReasons();
}

quint64 AppState::holdWhile(const QString& label)
{
    const quint64 id = m_reasons->addHold(label);
    applyReasons();
    return id;
}

void AppState::releaseHold(quint64 id)
{
    if (!m_reasons->hasHold(id))
        return;
    m_reasons->removeHold(id);
    applyReasons();
}

// Releases what keep-awake set going; a display the Display tab made stays. Only keep-awake
// the user was told of is announced as ended.
void AppState::stopKeepingAwake(const QString& announcement)
{
    m_announcingActivation = false;
    m_activationTimer->cancel();
    m_sleepService->allowSleep();
    const bool ownedDisplay = std::exchange(m_ownsDisplay, false);
    const bool hadDisplay = ownedDisplay && m_virtualDisplayService->isDisplayCreated();
    if (ownedDisplay)
        m_virtualDisplayService->destroyDisplay();
    if (!std::exchange(m_keepingAwake, false))
        return;
    if (std::exchange(m_announced, false))
        m_notificationService->send(
            announcement,
            hadDisplay ? QStringLiteral("Virtual display removed. Normal sleep behavior restored.")
                       : QStringLiteral("Normal sleep behavior restored."),
            NotificationService::Kind::state);
    Logger::shared().info(QStringLiteral("Deactivated"));
}

void AppState::deactivateForQuit()
{
    m_quitting = true;
    deactivate();
    m_virtualDisplayService->destroyDisplay();
}

// Runs a turn after each change of the services. The Awake tab's options write the sleep
// service directly: one turned on by hand while nothing keeps awake is the user's
// activation with the options as set, and the last one turned off ends keep-awake as the
// switch does.
void AppState::followServices()
{
    // Gone (ended by the system, or removed in the Display tab), not still on its way.
    if (!m_virtualDisplayService->isDisplayCreated() && !m_virtualDisplayService->isDisplayPending())
        m_ownsDisplay = false;
    const SleepService& sleep = *m_sleepService;
    const bool anyOption = sleep.preventDisplaySleep() || sleep.preventSystemSleep() ||
                           sleep.preventScreenSaver() || sleep.preventAutoLock() || sleep.preventLidSleep();
    if (m_keepingAwake && !anyOption) {
        Logger::shared().info(QStringLiteral("Every keep-awake option was turned off"));
        deactivate();
    } else if (!m_keepingAwake && anyOption) {
        m_reasons->setUserActive(true);
        startKeepingAwake(false, false);
    }
    if (m_keepingAwake)
        announceActivationOnceAnswered();
    else
        m_announcingActivation = false;
}

void AppState::toggleActive()
{
    if (m_reasons->isActive())
        deactivate();
    else
        activate();
}

void AppState::saveSettings()
{
    m_settings.save(m_defaults);
}

// Only the user's own activation is resumed at the next start: what a trigger or a hold
// keeps awake comes back by itself or not at all, so a trigger's flip writes nothing.
// Written only when it changed: every deactivation assigns the state again, and an end
// within a second of the stored one (the time left is rounded) is the same end.
void AppState::saveActiveState()
{
    if (m_quitting)
        return;
    const bool active = m_settings.restoreLastConfig && m_reasons->isUserActive();
    std::optional<qint64> until;
    if (const auto remaining = m_activationTimer->remaining(); active && remaining)
        until = QDateTime::currentSecsSinceEpoch() + remaining->count();
    const std::optional<double> storedUntil = m_settings.lastActiveUntil;
    const bool sameUntil = until ? storedUntil && std::abs(*storedUntil - double(*until)) <= 1 : !storedUntil;
    if (m_settings.lastActive == active && sameUntil)
        return;
    m_settings.lastActive = active;
    m_settings.lastActiveUntil = until ? std::optional(double(*until)) : std::nullopt;
    saveSettings();
}

void AppState::setBusyThresholds(const BusyThresholds& value)
{
    Q_EMIT willChange();
    m_settings.setBusyThresholds(value);
    m_machineBusyWatcher->setThresholds(m_settings.busyThresholds());
    saveSettings();
}

void AppState::setDisplayConfig(const DisplayConfig& value)
{
    Q_EMIT willChange();
    m_settings.setDisplayConfig(value);
    saveSettings();
}

void AppState::setNotificationsEnabled(bool value)
{
    changeSetting(&AppSettings::notificationsEnabled, value);
    m_notificationService->setEnabled(value);
}

void AppState::setHotkeyEnabled(bool value)
{
    changeSetting(&AppSettings::hotkeyEnabled, value);
    if (value)
        m_hotkeyService->start();
    else
        m_hotkeyService->stop();
}

void AppState::setRestoreLastConfig(bool value)
{
    changeSetting(&AppSettings::restoreLastConfig, value);
    saveActiveState();
}

void AppState::setShowInTaskbar(bool value)
{
    changeSetting(&AppSettings::showInTaskbar, value);
    applyActivationPolicy();
}

void AppState::applyActivationPolicy()
{
    m_session.setTaskbarListing(m_settings.showInTaskbar || m_panelIsWindow ? TaskbarListing::listed
                                                                            : TaskbarListing::hidden);
}

void AppState::setPanelIsWindow(bool value)
{
    m_panelIsWindow = value;
    applyActivationPolicy();
}

bool AppState::isLaunchAtLoginEnabled() const
{
    return m_session.loginItemStatus() == LoginItemStatus::enabled;
}

void AppState::toggleLaunchAtLogin()
{
    QString error;
    const int status =
        isLaunchAtLoginEnabled() ? m_session.unregisterLoginItem(error) : m_session.registerLoginItem(error);
    // Views re-read the registration either way: a switch flipped by a click shows the real state.
    Q_EMIT willChange();
    if (status != 0) {
        Logger::shared().error(QStringLiteral("Launch at login toggle failed: ") + error);
        return;
    }
    Logger::shared().info(QStringLiteral("Launch at login: ") +
                          (isLaunchAtLoginEnabled() ? QStringLiteral("true") : QStringLiteral("false")));
}

void AppState::setPowerConditions(const PowerConditionSettings& value)
{
    const PowerConditionSettings previous = powerConditions();
    if (value == previous)
        return;
    Q_EMIT willChange();
    m_settings.setPowerConditions(value);
    saveSettings();
    Logger::shared().info(
        QStringLiteral("Power conditions: only on mains power %1, %2, %3, %4")
            .arg(value.onlyOnMainsPower ? QStringLiteral("on") : QStringLiteral("off"),
                 value.stopOnLowBattery
                     ? QStringLiteral("stop below %1 % battery").arg(value.lowBatteryPercent)
                     : QStringLiteral("no battery limit"),
                 value.stopWhenLidClosedOnBattery
                     ? QStringLiteral("stop %1 min after the lid closed on battery")
                           .arg(value.lidClosedOnBatteryMinutes)
                     : QStringLiteral("no lid limit"),
                 value.stopWhenHot ? QStringLiteral("stop above %1 °C").arg(value.hotProcessorCelsius)
                                   : QStringLiteral("no heat limit")));
    restartLidClosedClock(previous.lidClosedOnBatteryMinutes);
    applyPowerConditions();
}

template <typename Change> void AppState::changeConditions(Change change)
{
    const bool keptAwake = m_reasons->isActive();
    const QStringList reasons = m_reasons->activeReasonLabels();
    const bool lidHeld = m_reasons->isLidGuardHolding();
    const bool tooHot = m_reasons->isTooHot();
    change();
    if (lidHeld && !m_reasons->isLidGuardHolding())
        Logger::shared().info(QStringLiteral("The lid guard no longer holds keep-awake back"));
    if (tooHot && !m_reasons->isTooHot())
        Logger::shared().info(
            QStringLiteral("The heat guard no longer holds keep-awake back (processor at %1 °C)")
                .arg(std::lround(m_reasons->processorTemperature().value_or(0.0))));
    // Only a change of what holds is applied: the charge ticking down changes nothing.
    if (m_reasons->isActive() != keptAwake || m_reasons->activeReasonLabels() != reasons)
        applyReasons();
    followGuards();
}

void AppState::applyPowerConditions()
{
    changeConditions([this] {
        const PowerSourceState& power = m_powerSourceService->powerSource();
        const PowerConditionSettings conditions = powerConditions();
        m_reasons->setPowerConditions(conditions.onlyOnMainsPower, conditions.stopBelowPercent());
        m_reasons->setGuards(conditions.stopWhenLidClosedOnBattery, conditions.stopAboveCelsius());
        m_reasons->setPowerState({power.onBattery, power.batteryPercentage});
        m_reasons->setLidClosed(m_lidMonitor->isLidClosed());
        // Reported at once when the watch starts.
        m_screenWatcher->setWatchedForGuard(m_reasons->needsScreens());
        m_reasons->setExternalScreen(m_screenWatcher->externalScreenConnected());
        m_reasons->setProcessorTemperature(m_systemMonitorService->processorTemperature());
    });
}

void AppState::followGuards()
{
    if (!m_reasons->isInBag())
        m_lidClosedClock->cancel();
    else if (!m_reasons->isLidGuardHolding() && !m_lidClosedClock->isRunning())
        m_lidClosedClock->start(std::chrono::minutes(m_settings.lidClosedOnBatteryMinutes));
    m_screenWatcher->setWatchedForGuard(m_reasons->needsScreens());
    if (const bool watch = m_reasons->needsTemperature(); watch != m_watchingTemperature) {
        m_watchingTemperature = watch;
        if (watch)
            m_systemMonitorService->addTemperatureWatcher();
        else
            m_systemMonitorService->removeTemperatureWatcher();
    }
    // Automatic mode's lid switch lock would keep a closed laptop from suspending.
    const bool guardHolds = m_reasons->isLidGuardHolding() || m_reasons->isTooHot();
    if (guardHolds && m_lidMonitor->handlesLidSwitch()) {
        m_lidMonitor->setHandlesLidSwitch(false);
        m_lidSwitchReleasedForGuard = true;
    } else if (!guardHolds && std::exchange(m_lidSwitchReleasedForGuard, false) && m_settings.automaticMode) {
        m_lidMonitor->setHandlesLidSwitch(true);
    }
}

// A new length counts from when the lid closed, not from the change.
void AppState::restartLidClosedClock(int previousMinutes)
{
    const auto left = m_lidClosedClock->remaining();
    if (!left || previousMinutes == m_settings.lidClosedOnBatteryMinutes)
        return;
    const auto elapsed = std::chrono::seconds(std::chrono::minutes(previousMinutes)) - *left;
    const auto length = std::chrono::seconds(std::chrono::minutes(m_settings.lidClosedOnBatteryMinutes));
    m_lidClosedClock->start(std::max(length - elapsed, std::chrono::seconds::zero()));
}

QString AppState::guardReason(Guard guard) const
{
    switch (guard) {
    case Guard::lidClosedOnBattery: {
        const qint64 minutes = m_settings.lidClosedOnBatteryMinutes;
        if (minutes == 0)
            return QStringLiteral("the lid has been closed on battery");
        return QStringLiteral("the lid has been closed on battery for %1 %2")
            .arg(minutes)
            .arg(minutes == 1 ? QStringLiteral("minute") : QStringLiteral("minutes"));
    }
    case Guard::heat:
        return QStringLiteral("the processor is at %1 °C")
            .arg(std::lround(m_reasons->processorTemperature().value_or(0.0)));
    }
    return {};
}

// A guard has let go of whatever kept the machine awake: told always, also when only
// automatic rows held, since the user did not end it.
void AppState::letGoForGuard(Guard guard)
{
    const QString reason = guardReason(guard);
    Logger::shared().info(QStringLiteral("Let go of keep-awake: ") + reason);
    m_activationTimer->cancel();
    const bool rowWaits = guard == Guard::heat && m_reasons->needsTemperature();
    m_announced = false;
    m_notificationService->send(QStringLiteral("Let go of keep-awake"),
                                reason.at(0).toUpper() + reason.mid(1) +
                                    (rowWaits
                                         ? QStringLiteral(". Automatic rows resume once it has cooled down.")
                                         : QStringLiteral(". Normal sleep behavior restored.")),
                                NotificationService::Kind::state);
    if (!m_reasons->isActive())
        stopKeepingAwake();
}

// The battery fell below the limit: the user's activation and the holds have ended in the
// model, and the triggers are set aside.
void AppState::stopForLowBattery()
{
    const QString message =
        QStringLiteral("Battery below %1 %: keep-awake stopped").arg(m_settings.lowBatteryPercent);
    Logger::shared().info(message);
    m_activationTimer->cancel();
    if (m_reasons->isActive())
        return;
    stopKeepingAwake(message);
}

// The name logind and the desktop show for our inhibitors: what keeps the machine awake.
QString AppState::inhibitorReason() const
{
    QStringList parts = m_reasons->activeReasonLabels();
    if (m_reasons->isUserActive() || parts.isEmpty())
        parts.prepend(userReason);
    return QStringLiteral("Stayvane: ") + parts.join(QStringLiteral(", "));
}

void AppState::updateInhibitorReason()
{
    m_sleepService->setReason(inhibitorReason());
}

void AppState::setAutoActivateOnLaunch(bool value)
{
    changeSetting(&AppSettings::autoActivateOnLaunch, value);
}

void AppState::setVirtualDisplayOnActivation(bool value)
{
    changeSetting(&AppSettings::virtualDisplayOnActivation, value);
}

void AppState::setNotifyAutomaticRows(bool value)
{
    changeSetting(&AppSettings::notifyAutomaticRows, value);
}

} // namespace stayvane
