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

// What lets go of keep-awake whatever holds it: the lid closed on battery with no external
// screen for a while (a laptop in a bag), and a processor running too hot.
enum class Guard
{
    lidClosedOnBattery,
    heat,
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
// the triggers; crossing below the battery limit, or a guard starting to hold, ends the user's activation
// and pauses the holds too. The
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

    // lidClosedOnBattery: the lid closed on battery with no external screen lets go once the
    // owner's clock for it has run out. stopAboveCelsius: hotter than this lets go (0: no limit).
    void setGuards(bool lidClosedOnBattery, int stopAboveCelsius);
    void setLidClosed(bool closed);
    // Unknown until the screens were looked at.
    void setExternalScreen(std::optional<bool> connected);
    // The lid guard is on and the machine lies closed on battery: whether a screen is connected
    // needs watching.
    bool needsScreens() const;
    // Closed on battery with no external screen, the lid guard on: the owner's clock runs.
    bool isInBag() const;
    // The clock ran out: keep-awake lets go until the machine leaves the bag (opened, on mains,
    // a screen connected), which forgets the time.
    void setBagTimeUp();
    bool isLidGuardHolding() const { return isInBag() && m_bagTimeUp; }
    // The hottest thermal zone, none where none can be read.
    void setProcessorTemperature(std::optional<double> celsius);
    const std::optional<double>& processorTemperature() const { return m_celsius; }
    int stopAboveCelsius() const { return m_stopAboveCelsius; }
    // Hotter than the limit, and until it has cooled coolingMargin below it: a temperature
    // going up and down across the limit does not toggle keep-awake at every sample.
    bool isTooHot() const { return m_tooHot; }
    static constexpr double coolingMargin = 5;
    // The heat guard needs the temperature: something keeps awake, or a trigger waits for the
    // processor to cool.
    bool needsTemperature() const;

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
    // A guard started to hold and let go of keep-awake that was on, whatever kept it.
    void guardLetGo(Guard guard);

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
    // Runs a change of what the guards look at; a guard that starts to hold stops the user's
    // activation and the holds.
    template <typename Change> void changeGuarded(Change change);
    void updateTooHot(bool limitChanged);
    bool runsOnBattery() const { return m_power.onBattery && m_power.percentage.has_value(); }

    bool m_userActive = false;
    std::map<quint64, Hold> m_holds;
    quint64 m_nextHoldId = 1;
    std::map<Trigger, TriggerState> m_triggers;
    PowerState m_power;
    bool m_onlyOnMains = false;
    int m_stopBelowPercent = 0;
    bool m_lidGuard = false;
    int m_stopAboveCelsius = 0;
    bool m_lidClosed = false;
    std::optional<bool> m_externalScreen;
    bool m_bagTimeUp = false;
    std::optional<double> m_celsius;
    bool m_tooHot = false;
};

} // namespace stayvane
