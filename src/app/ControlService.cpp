// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ControlService.h"

#include "app/CommandLine.h"
#include "app/StatusReport.h"
#include "core/ActivationTimer.h"
#include "core/AppState.h"
#include "core/ProcessHolds.h"
#include "core/SleepCheck.h"
#include "platform/dbus/DBusCall.h"
#include "services/SleepService.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMetaType>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <limits>
#include <sys/types.h>

namespace stayvane {
namespace {

// Active means held: once an inhibitor is asked for, one of them must have been granted.
bool holdsWhatItAsksFor(const SleepService& sleep)
{
    const bool asks = sleep.preventDisplaySleep() || sleep.preventSystemSleep() || sleep.preventLidSleep();
    return !asks || sleep.displayInhibitorID() || sleep.systemInhibitorID() || sleep.lidInhibitorID();
}

} // namespace

ControlService::ControlService(AppState& appState, QObject* parent)
    : QObject(parent), m_appState(appState), m_processHolds(std::make_unique<ProcessHolds>(appState)),
      m_holdCallers(QString(), QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForUnregistration),
      m_lastActive(appState.reasons().isActive())
{
    // AppState announces before storing; look at the new value one turn later.
    connect(&m_appState, &ObservableObject::willChange, this, &ControlService::announceIfChanged,
            Qt::QueuedConnection);
    connect(&m_appState, &ObservableObject::willChange, this, &ControlService::answerSettledActivations,
            Qt::QueuedConnection);
    connect(&m_holdCallers, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& busName) {
        m_holdCallers.removeWatchedService(busName);
        m_processHolds->releaseAllOf(busName);
    });
    connect(m_processHolds.get(), &ProcessHolds::callerDone, this,
            [this](const QString& busName) { m_holdCallers.removeWatchedService(busName); });
}

QString ControlService::failureText() const
{
    QString reason = m_appState.lastActivationFailure();
    if (reason.isEmpty())
        reason = m_appState.sleepService().unheldInhibitors().join(QStringLiteral("; "));
    return reason.isEmpty() ? QStringLiteral("Activation failed")
                            : QStringLiteral("Activation failed: ") + reason;
}

// Defined here because the unique_ptr needs the complete ProcessHolds type to delete it, and the
// header only declares that type.
ControlService::~ControlService() = default;

bool ControlService::exportOnSessionBus()
{
    // Only slots marked scriptable and the properties are exported; showPanelRequested stays
    // inside the process.
    return QDBusConnection::sessionBus().registerObject(QString::fromLatin1(objectPath), this,
                                                        QDBusConnection::ExportScriptableSlots |
                                                            QDBusConnection::ExportAllProperties);
}

bool ControlService::active() const
{
    return m_appState.reasons().isActive();
}

uint ControlService::remainingSeconds() const
{
    const auto remaining = m_appState.activationTimer().remaining();
    // Zero stands for no time limit running, whether keep-awake is off or on without an end.
    return remaining ? static_cast<uint>(remaining->count()) : 0;
}

QString ControlService::StatusJson() const
{
    return QString::fromUtf8(statusJson(m_appState, QDateTime::currentDateTimeUtc()));
}

bool ControlService::Doctor(QStringList& lines)
{
    if (!calledFromDBus())
        return false;
    setDelayedReply(true);
    const QDBusMessage call = message();
    auto check = std::make_shared<QPointer<SleepCheck>>();
    *check = new SleepCheck(
        m_appState,
        [call, check](const SleepCheckReport& report) {
            QDBusConnection::sessionBus().send(call.createReply({report.holds, report.lines}));
            (*check)->deleteLater();
        },
        this);
    lines.clear();
    return false;
}

bool ControlService::Activate()
{
    // A toggle still waiting came before this call, so it must act first; left queued, it would
    // run afterwards and could undo this activation.
    applyQueuedToggles();
    m_appState.activate();
    return answerActivation();
}

bool ControlService::ActivateFor(uint seconds)
{
    // Checked before the queued toggles are applied, so a refused duration changes nothing. The
    // upper limit is one week, 604800 seconds, and is itself accepted.
    if (seconds == 0 || seconds > uint(longestActivation.count())) {
        if (calledFromDBus())
            sendErrorReply(
                QDBusError::InvalidArgs,
                QStringLiteral("The duration must be 1 to %1 seconds").arg(longestActivation.count()));
        return false;
    }
    applyQueuedToggles();
    m_appState.activateFor(std::chrono::seconds(seconds));
    return answerActivation();
}

void ControlService::Deactivate()
{
    applyQueuedToggles();
    m_appState.deactivate();
}

bool ControlService::Toggle()
{
    const bool alreadyQueued = m_toggleTarget.has_value();
    m_toggleTarget = !m_toggleTarget.value_or(m_appState.reasons().isActive());
    if (calledFromDBus()) {
        setDelayedReply(true);
        m_toggleReplies.append(message());
    }
    if (!alreadyQueued)
        QTimer::singleShot(0, this, &ControlService::applyQueuedToggles);
    return *m_toggleTarget;
}

void ControlService::ShowPanel()
{
    Q_EMIT showPanelRequested();
}

quint64 ControlService::HoldForProcess(uint pid, const QString& reason)
{
    if (!calledFromDBus())
        return 0;
    if (pid == 0 || pid > uint(std::numeric_limits<pid_t>::max())) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("%1 is not a process ID").arg(pid));
        return 0;
    }
    // The call is kept until the bus has said who made it: a huge one would hold up the
    // connection that is to bring that answer.
    if (reason.size() > longestHoldReason) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("The reason is longer than %1 characters").arg(longestHoldReason));
        return 0;
    }
    const QDBusMessage call = message();
    if (const auto refusal = m_processHolds->reserve(call.service())) {
        sendErrorReply(refusal->errorName, refusal->message);
        return 0;
    }
    // Watched before asking who the caller is: a connection that closes after the answer is seen.
    m_holdCallers.addWatchedService(call.service());
    setDelayedReply(true);
    // Who the caller is comes from the bus, which vouches for it, not from the call.
    const QDBusConnection bus = connection();
    QPointer<ControlService> self(this);
    dbus::callAsync(bus,
                    {QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus")},
                    QStringLiteral("GetConnectionCredentials"), {call.service()},
                    [self, bus, call, pid, reason](const dbus::CallResult& credentials) {
                        if (self)
                            self->answerHold(bus, call, pid_t(pid), reason, credentials);
                    });
    return 0;
}

void ControlService::answerHold(QDBusConnection bus, const QDBusMessage& call, pid_t pid,
                                const QString& reason, const dbus::CallResult& credentials)
{
    const QVariantMap values = qdbus_cast<QVariantMap>(credentials.firstArgument());
    const QString uid = QStringLiteral("UnixUserID");
    const QString processId = QStringLiteral("ProcessID");
    if (!credentials.ok() || !values.contains(uid) || !values.contains(processId)) {
        m_processHolds->unreserve(call.service());
        bus.send(call.createErrorReply(QString::fromLatin1(ProcessHolds::failedError),
                                       QStringLiteral("The bus does not say who the caller is")));
        return;
    }
    const ProcessHolds::Caller caller{values.value(uid).toUInt(), pid_t(values.value(processId).toUInt()),
                                      call.service()};
    const auto held = m_processHolds->hold(pid, reason, caller);
    if (const auto* refusal = std::get_if<ProcessHolds::Refusal>(&held))
        bus.send(call.createErrorReply(refusal->errorName, refusal->message));
    else
        bus.send(call.createReply(QVariant::fromValue(std::get<quint64>(held))));
}

void ControlService::ReleaseHold(quint64 holdId)
{
    // The sender's bus name goes along with the number, matching the name stored in Caller when
    // the hold was made.
    if (calledFromDBus() && !m_processHolds->release(holdId, message().service()))
        sendErrorReply(QString::fromLatin1(ProcessHolds::noSuchHoldError),
                       QStringLiteral("No hold %1 of this caller").arg(holdId));
}

bool ControlService::answerActivation()
{
    if (!calledFromDBus())
        return m_appState.reasons().isActive();
    setDelayedReply(true);
    answerActivations({message()}, true);
    return false;
}

// Calls that asked for a state: an activation is answered once the sleep service has
// every answer, true only while it holds an inhibitor.
void ControlService::answerActivations(QList<QDBusMessage> calls, bool target)
{
    if (target && m_appState.reasons().isActive() && m_appState.sleepService().isWaitingForAnswers()) {
        m_activationReplies += calls;
        return;
    }
    const bool reached =
        target ? m_appState.reasons().isActive() && holdsWhatItAsksFor(m_appState.sleepService())
               : !m_appState.reasons().isActive();
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const QDBusMessage& call : calls)
        bus.send(reached ? call.createReply(target)
                         : call.createErrorReply(QString::fromLatin1(activationFailedError), failureText()));
}

void ControlService::answerSettledActivations()
{
    if (!m_activationReplies.isEmpty() && !m_appState.sleepService().isWaitingForAnswers())
        answerActivations(std::exchange(m_activationReplies, {}), true);
}

void ControlService::applyQueuedToggles()
{
    if (!m_toggleTarget)
        return;
    const bool target = *std::exchange(m_toggleTarget, std::nullopt);
    if (target && !m_appState.reasons().isActive())
        m_appState.activate();
    else if (!target && m_appState.reasons().isActive())
        m_appState.deactivate();

    answerActivations(std::exchange(m_toggleReplies, {}), target);
}

void ControlService::announceIfChanged()
{
    const bool isActive = m_appState.reasons().isActive();
    if (isActive == m_lastActive)
        return;
    m_lastActive = isActive;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(interfaceName) << QVariantMap{{QStringLiteral("Active"), isActive}}
           << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace stayvane
