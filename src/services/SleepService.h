// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/ObservableObject.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QTimer;

namespace stayvane {

class PowerPlatform;
enum class InhibitorType;
struct InhibitorOutcome;

// Where one inhibitor stands: not asked for, asked and not answered yet, held, or refused
// (detail: the platform's reason).
struct InhibitorStatus
{
    enum class State
    {
        off,
        pending,
        held,
        refused,
    };
    State state = State::off;
    QString detail;
};

// Keeps the machine and its screen awake: three power inhibitors (idle display sleep,
// idle system sleep, sleep when the lid closes) and a 30-second user-activity
// declaration, each switched by a flag. Inhibitors are answered asynchronously: each is
// published as pending until the platform holds or refuses it. A refused inhibitor is
// asked for again at the next assignment of its flag, and when a service that grants
// inhibitors appears on the bus. A new reason renames what is held: each inhibitor is
// taken again under the new name and the old one is released only once the new one holds,
// so that sleep is never allowed in between.
class SleepService : public ObservableObject
{
    Q_OBJECT
public:
    explicit SleepService(PowerPlatform& power, QObject* parent = nullptr);
    ~SleepService() override;

    static constexpr int userActivityIntervalMs = 30'000;
    static inline const QString defaultReason = QStringLiteral("Stayvane: keeping the computer awake");

    // The name given to the inhibitors, which the system shows in its inhibitor list. An
    // empty text means defaultReason.
    const QString& reason() const { return m_reason; }
    void setReason(const QString& text);

    bool preventDisplaySleep() const { return m_preventDisplaySleep; }
    bool preventSystemSleep() const { return m_preventSystemSleep; }
    bool preventScreenSaver() const { return m_preventScreenSaver; }
    bool preventAutoLock() const { return m_preventAutoLock; }
    bool preventLidSleep() const { return m_preventLidSleep; }
    void setPreventDisplaySleep(bool value);
    void setPreventSystemSleep(bool value);
    void setPreventScreenSaver(bool value);
    void setPreventAutoLock(bool value);
    void setPreventLidSleep(bool value);

    // Returns 0; a refused inhibitor is only logged and published.
    int preventSleep();
    void allowSleep();

    // Non-zero exactly while the inhibitor is held.
    uint32_t displayInhibitorID() const { return heldID(m_display); }
    uint32_t systemInhibitorID() const { return heldID(m_system); }
    uint32_t lidInhibitorID() const { return heldID(m_lid); }
    const InhibitorStatus& displaySleepStatus() const { return m_display.status; }
    const InhibitorStatus& systemSleepStatus() const { return m_system.status; }
    const InhibitorStatus& lidSleepStatus() const { return m_lid.status; }
    // Whether an inhibitor is asked for and not answered yet.
    bool isWaitingForAnswers() const;
    // One line per inhibitor asked for and not held, with the platform's reason
    // ("Display sleep prevention not held: ..."), or saying that it is still pending.
    QStringList unheldInhibitors() const;
    // The inhibitors that were refused, by name ("Display sleep prevention").
    QStringList unheldInhibitorNames() const;
    const QTimer* userActivityTimer() const { return m_userActivityTimer.get(); }

    struct Inhibitor
    {
        const InhibitorType type;
        const char* name; // "Display sleep", ...
        uint32_t id = 0;  // pending or held
        // While held: the request for the same inhibitor under a new reason; the held one is
        // released once this one holds.
        uint32_t replacement = 0;
        InhibitorStatus status;
        QString loggedRefusal; // a retry refused for the same reason is not logged again
    };

private:
    static uint32_t heldID(const Inhibitor& inhibitor)
    {
        return inhibitor.status.state == InhibitorStatus::State::held ? inhibitor.id : 0;
    }
    void updateInhibitor(Inhibitor& inhibitor, bool wanted);
    uint32_t request(Inhibitor& inhibitor);
    void inhibitorAnswered(Inhibitor& inhibitor, uint32_t id, const InhibitorOutcome& outcome);
    void replacementAnswered(Inhibitor& inhibitor, uint32_t id, const InhibitorOutcome& outcome);
    void renameInhibitor(Inhibitor& inhibitor);
    void retryRefused();
    void updateUserActivitySimulation();
    void startUserActivitySimulation();
    void stopUserActivitySimulation();
    void declareUserActivity();
    void inhibitorLost(uint32_t id);

    PowerPlatform& m_power;
    QString m_reason = defaultReason;
    bool m_preventDisplaySleep = false;
    bool m_preventSystemSleep = false;
    bool m_preventScreenSaver = false;
    bool m_preventAutoLock = false;
    bool m_preventLidSleep = false;
    Inhibitor m_display;
    Inhibitor m_system;
    Inhibitor m_lid;
    std::unique_ptr<QTimer> m_userActivityTimer;
    int m_lastActivityStatus = 0;
};

} // namespace stayvane
