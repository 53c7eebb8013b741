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
enum class PowerAssertionType;
struct AssertionOutcome;

// Where one assertion stands: not asked for, asked and not answered yet, held, or refused
// (detail: the platform's reason).
struct MeasureStatus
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

// Keeps the machine and its screen awake: three power assertions (idle display sleep,
// idle system sleep, sleep when the lid closes) and a 30-second user-activity
// declaration, each switched by a flag. Assertions are answered asynchronously: each is
// published as pending until the platform holds or refuses it. A refused assertion is
// asked for again at the next assignment of its flag, and when a service that grants
// assertions appears on the bus. A new reason renames what is held: each assertion is
// taken again under the new name and the old one is released only once the new one holds,
// so that sleep is never allowed in between.
class SleepService : public ObservableObject
{
    Q_OBJECT
public:
    explicit SleepService(PowerPlatform& power, QObject* parent = nullptr);
    ~SleepService() override;

    static constexpr int userActivityIntervalMs = 30'000;
    static inline const QString defaultReason =
        QStringLiteral("Stayvane preventing sleep for clamshell mode");

    // The name given to the assertions, which the system shows in its inhibitor list. An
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

    // Returns 0; a refused assertion is only logged and published.
    int preventSleep();
    void allowSleep();

    bool isPreventingAnything() const;
    // Non-zero exactly while the assertion is held.
    uint32_t displayAssertionID() const { return heldID(m_display); }
    uint32_t systemAssertionID() const { return heldID(m_system); }
    uint32_t lidAssertionID() const { return heldID(m_lid); }
    const MeasureStatus& displaySleepStatus() const { return m_display.status; }
    const MeasureStatus& systemSleepStatus() const { return m_system.status; }
    const MeasureStatus& lidSleepStatus() const { return m_lid.status; }
    // Whether an assertion is asked for and not answered yet.
    bool isWaitingForAnswers() const;
    // Whether anything is held or asked for: an assertion held or pending, or the timer.
    bool holdsOrWaits() const;
    // One line per assertion asked for and not held, with the platform's reason
    // ("Display sleep prevention not held: ..."), or saying that it is still pending.
    QStringList unheldMeasures() const;
    // The assertions that were refused, by name ("Display sleep prevention").
    QStringList unheldMeasureNames() const;
    const QTimer* userActivityTimer() const { return m_userActivityTimer.get(); }

    struct Assertion
    {
        const PowerAssertionType type;
        const char* name; // "Display sleep", ...
        uint32_t id = 0;  // pending or held
        // While held: the request for the same assertion under a new reason; the held one is
        // released once this one holds.
        uint32_t replacement = 0;
        MeasureStatus status;
        QString loggedRefusal; // a retry refused for the same reason is not logged again
    };

private:
    static uint32_t heldID(const Assertion& assertion)
    {
        return assertion.status.state == MeasureStatus::State::held ? assertion.id : 0;
    }
    void updateAssertion(Assertion& assertion, bool wanted);
    uint32_t request(Assertion& assertion);
    void assertionAnswered(Assertion& assertion, uint32_t id, const AssertionOutcome& outcome);
    void replacementAnswered(Assertion& assertion, uint32_t id, const AssertionOutcome& outcome);
    void renameAssertion(Assertion& assertion);
    void retryRefused();
    void updateUserActivitySimulation();
    void startUserActivitySimulation();
    void stopUserActivitySimulation();
    void declareUserActivity();
    void assertionLost(uint32_t id);

    PowerPlatform& m_power;
    QString m_reason = defaultReason;
    bool m_preventDisplaySleep = false;
    bool m_preventSystemSleep = false;
    bool m_preventScreenSaver = false;
    bool m_preventAutoLock = false;
    bool m_preventLidSleep = false;
    Assertion m_display;
    Assertion m_system;
    Assertion m_lid;
    std::unique_ptr<QTimer> m_userActivityTimer;
    int m_lastActivityStatus = 0;
};

} // namespace stayvane
