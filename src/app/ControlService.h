// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace stayvane {

namespace dbus {
struct CallResult;
}
class AppState;
class ProcessHolds;

// The running instance's control interface on the session bus, used by
// `stayvane --activate|--deactivate|--toggle|--status|--show` and by desktop shortcuts.
// Every method goes through AppState's own operations. Activate, ActivateFor and Toggle
// answer with the resulting state once the inhibitors asked for are answered: true only
// while one of them is held, else an error saying why the activation failed.
// HoldForProcess keeps awake while a process of the caller's own user runs (`stayvane
// --while`, `--while-pid`); the hold also ends with the caller's process or connection.
class ControlService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.stayvane.Stayvane1")
    Q_PROPERTY(bool Active READ active)
    Q_PROPERTY(uint RemainingSeconds READ remainingSeconds)

public:
    static inline const char* const objectPath = "/org/stayvane/Stayvane1";
    static inline const char* const interfaceName = "org.stayvane.Stayvane1";
    static inline const char* const activationFailedError = "org.stayvane.Stayvane1.Error.ActivationFailed";
    // A hold's reason is a short name ("make"); a longer one is refused.
    static constexpr int longestHoldReason = 1024;

    explicit ControlService(AppState& appState, QObject* parent = nullptr);
    ~ControlService() override;

    // Exports the object on the session bus; false when there is no bus.
    bool exportOnSessionBus();

    bool active() const;
    uint remainingSeconds() const;

public Q_SLOTS:
    Q_SCRIPTABLE bool Activate();
    Q_SCRIPTABLE bool ActivateFor(uint seconds);
    Q_SCRIPTABLE void Deactivate();
    Q_SCRIPTABLE bool Toggle();
    Q_SCRIPTABLE void ShowPanel();
    Q_SCRIPTABLE quint64 HoldForProcess(uint pid, const QString& reason);
    Q_SCRIPTABLE void ReleaseHold(quint64 holdId);
    // The state, its reasons, the end of a timed activation and each inhibitor's answer, as
    // a JSON object (what `stayvane --status --json` prints).
    Q_SCRIPTABLE QString StatusJson() const;
    // Why the machine might still sleep or lock, one line each (what `stayvane --doctor`
    // prints), and whether keep-awake holds everywhere it should. Answered once the
    // inhibitor lists are read again.
    Q_SCRIPTABLE bool Doctor(QStringList& lines);

Q_SIGNALS:
    void showPanelRequested();

private:
    bool answerActivation();
    void answerActivations(QList<QDBusMessage> calls, bool target);
    void answerSettledActivations();
    QString failureText() const;
    void applyQueuedToggles();
    void announceIfChanged();
    void answerHold(QDBusConnection bus, const QDBusMessage& call, pid_t pid, const QString& reason,
                    const dbus::CallResult& credentials);

    AppState& m_appState;
    std::unique_ptr<ProcessHolds> m_processHolds;
    // The connections of callers with holds: a closed one ends its holds.
    QDBusServiceWatcher m_holdCallers;
    bool m_lastActive = false;
    // Toggles that arrive together are applied once, as the state they add up to, so that
    // a burst of calls cannot make and remove a virtual display thousands of times.
    std::optional<bool> m_toggleTarget;
    QList<QDBusMessage> m_toggleReplies;
    // Activations answered once the inhibitors asked for are held or refused.
    QList<QDBusMessage> m_activationReplies;
};

} // namespace stayvane
