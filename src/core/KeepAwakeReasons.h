// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/ObservableObject.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace stayvane {

// What can keep the machine awake by itself, each switched on by the user; their reasons are
// named in this order.
enum class Trigger
{
    lid,
    media,
    apps,
    fullscreen,
    schedule,
    busy,
    screen,
    remoteSession,
};

// What the power supply reports: on battery or not, and the battery's charge; no charge
// where the machine has no battery.
struct PowerState
{
    bool onBattery = false;
    std::optional<double> percentage;
};

// Decides whether keep-awake is on: it is while at least one reason holds — the user's own
// activation, a hold for a running command (the user's too), or a trigger the user switched
// on. isActive() is the one answer every view, the command line and the bus give. Power conditions suspend
// the triggers; crossing below the battery limit ends the user's activation and pauses the holds too. The
// user turning keep-awake off pauses whatever holds then until each has ended once, so that a trigger never
// fights the user.
class KeepAwakeReasons : public ObservableObject
{
    Q_OBJECT
public:
    using ObservableObject::ObservableObject;

    void setUserActive(bool on);
    bool isUserActive() const { return m_userActive; }
    // Ends the user's activation and pauses the holds and triggers that hold now.
    void userTurnsOff();

    // A hold for a running command or process, named by label ("make is running").
    quint64 addHold(const QString& label);
    void removeHold(quint64 id);
    bool hasHold(quint64 id) const { return m_holds.contains(id); }

    void setTriggerEnabled(Trigger trigger, bool on);
    bool isTriggerEnabled(Trigger trigger) const { return state(trigger).enabled; }
    // Whether the trigger's condition is met, and in words ("Firefox is playing").
    void setTriggerHolding(Trigger trigger, bool holds, const QString& label);
    bool isTriggerHolding(Trigger trigger) const { return state(trigger).holding; }
    bool isTriggerPaused(Trigger trigger) const { return state(trigger).paused; }
    // Whether the trigger is what keeps the machine awake now (or with others).
    bool triggerCounts(Trigger trigger) const;
    // What the trigger holds for ("Firefox is playing"); empty while it does not hold.
    const QString& triggerLabel(Trigger trigger) const { return state(trigger).label; }

    void setPowerState(const PowerState& power);
    const PowerState& powerState() const { return m_power; }
    // onlyOnMains: no trigger counts on battery.
    // stopBelowPercent: below this charge on battery no trigger counts, and crossing it ends
    // the user's activation and pauses the holds (0: no limit).
    void setPowerConditions(bool onlyOnMains, int stopBelowPercent);
    bool onlyOnMains() const { return m_onlyOnMains; }
    int stopBelowPercent() const { return m_stopBelowPercent; }
    // On battery below the limit. A machine without a battery (on a UPS that reports battery
    // power) is never on battery here.
    bool isBelowBatteryLimit() const;
    // On battery while only mains power counts.
    bool isOffMains() const;
    // Whether the power conditions set the triggers aside now.
    bool areOthersSuspended() const;

    // Keep-awake is on: a reason holds.
    bool isActive() const;
    // The user's activation or a hold of a command they run: what the user is told about.
    // Keep-awake that only the triggers hold for is quiet.
    bool isUsersOwn() const;
    // What keeps the machine awake besides the user, in words, holds first.
    QStringList activeReasonLabels() const;
    // "Active — Firefox is playing", "Active", or "Idle".
    QString summary() const;

Q_SIGNALS:
    // The battery fell below the limit while the user's activation or a hold ran; they have
    // stopped.
    void userActivationStoppedByBattery();

private:
    struct TriggerState
    {
        bool enabled = false;
        bool holding = false;
        bool paused = false;
        QString label;
    };
    struct Hold
    {
        QString label;
        bool paused = false;
    };
    TriggerState& state(Trigger trigger) { return m_triggers[trigger]; }
    const TriggerState& state(Trigger trigger) const;
    void stopUserActivationBelowLimit();
    bool runsOnBattery() const { return m_power.onBattery && m_power.percentage.has_value(); }

    bool m_userActive = false;
    std::map<quint64, Hold> m_holds;
    quint64 m_nextHoldId = 1;
    std::map<Trigger, TriggerState> m_triggers;
    PowerState m_power;
    bool m_onlyOnMains = false;
    int m_stopBelowPercent = 0;
};

} // namespace stayvane
