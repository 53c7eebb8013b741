// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/KeepAwakeReasons.h"

#include <algorithm>
#include <utility>

namespace stayvane {

void KeepAwakeReasons::setUserActive(bool on)
{
    if (m_userActive != on)
        publish(m_userActive, on);
}

void KeepAwakeReasons::userTurnsOff()
{
    Q_EMIT willChange();
    m_userActive = false;
    for (auto& [id, hold] : m_holds)
        hold.paused = true;
    for (auto& [id, trigger] : m_triggers)
        trigger.paused = trigger.enabled && trigger.holding;
}

quint64 KeepAwakeReasons::addHold(const QString& label)
{
    Q_EMIT willChange();
    const quint64 id = m_nextHoldId++;
    m_holds.emplace(id, Hold{label, false});
    return id;
}

void KeepAwakeReasons::removeHold(quint64 id)
{
    if (!m_holds.contains(id))
        return;
    Q_EMIT willChange();
    m_holds.erase(id);
}

void KeepAwakeReasons::setTriggerEnabled(Trigger trigger, bool on)
{
    TriggerState& s = state(trigger);
    if (s.enabled == on)
        return;
    Q_EMIT willChange();
    s.enabled = on;
    s.paused = false;
}

// A paused trigger counts again once its condition has ended.
void KeepAwakeReasons::setTriggerHolding(Trigger trigger, bool holds, const QString& label)
{
    TriggerState& s = state(trigger);
    if (s.holding == holds && s.label == label)
        return;
    Q_EMIT willChange();
    s.holding = holds;
    s.label = holds ? label : QString();
    if (!holds)
        s.paused = false;
}

const KeepAwakeReasons::TriggerState& KeepAwakeReasons::state(Trigger trigger) const
{
    static const TriggerState unknown;
    const auto found = m_triggers.find(trigger);
    return found != m_triggers.end() ? found->second : unknown;
}

bool KeepAwakeReasons::triggerCounts(Trigger trigger) const
{
    const TriggerState& s = state(trigger);
    return s.enabled && s.holding && !s.paused && !areOthersSuspended();
}

void KeepAwakeReasons::setPowerState(const PowerState& power)
{
    if (power.onBattery == m_power.onBattery && power.percentage == m_power.percentage)
        return;
    const bool wasBelow = isBelowBatteryLimit();
    changeGuarded([&] { m_power = power; });
    if (!wasBelow)
        stopUserActivationBelowLimit();
}

void KeepAwakeReasons::setPowerConditions(bool onlyOnMains, int stopBelowPercent)
{
    if (onlyOnMains == m_onlyOnMains && stopBelowPercent == m_stopBelowPercent)
        return;
    const bool wasBelow = isBelowBatteryLimit();
    Q_EMIT willChange();
    m_onlyOnMains = onlyOnMains;
    m_stopBelowPercent = stopBelowPercent;
    if (!wasBelow)
        stopUserActivationBelowLimit();
}

// Only on crossing the limit: an activation the user starts below it again is theirs.
// Holds count as the user's own: they stop with it.
void KeepAwakeReasons::stopUserActivationBelowLimit()
{
    if (!isBelowBatteryLimit())
        return;
    bool stopped = std::exchange(m_userActive, false);
    for (auto& [id, hold] : m_holds)
        stopped = !std::exchange(hold.paused, true) || stopped;
    if (stopped)
        Q_EMIT userActivationStoppedByBattery();
}

bool KeepAwakeReasons::isBelowBatteryLimit() const
{
    return m_stopBelowPercent > 0 && runsOnBattery() && *m_power.percentage < m_stopBelowPercent;
}

bool KeepAwakeReasons::isOffMains() const
{
    return m_onlyOnMains && runsOnBattery();
}

bool KeepAwakeReasons::areOthersSuspended() const
{
    return isOffMains() || isBelowBatteryLimit() || isLidGuardHolding() || m_tooHot;
}

// Only on a guard starting to hold: an activation the user starts while it holds is theirs.
template <typename Change> void KeepAwakeReasons::changeGuarded(Change change)
{
    const bool wasActive = isActive();
    const bool lidHeld = isLidGuardHolding();
    const bool wasTooHot = m_tooHot;
    Q_EMIT willChange();
    change();
    if (!isInBag())
        m_bagTimeUp = false;
    std::optional<Guard> started;
    if (!lidHeld && isLidGuardHolding())
        started = Guard::lidClosedOnBattery;
    else if (!wasTooHot && m_tooHot)
        started = Guard::heat;
    if (!started)
        return;
    m_userActive = false;
    for (auto& [id, hold] : m_holds)
        hold.paused = true;
    if (wasActive)
        Q_EMIT guardLetGo(*started);
}

void KeepAwakeReasons::setGuards(bool lidClosedOnBattery, int stopAboveCelsius)
{
    if (lidClosedOnBattery == m_lidGuard && stopAboveCelsius == m_stopAboveCelsius)
        return;
    changeGuarded([&] {
        const bool limitChanged = stopAboveCelsius != m_stopAboveCelsius;
        m_lidGuard = lidClosedOnBattery;
        m_stopAboveCelsius = stopAboveCelsius;
        updateTooHot(limitChanged);
    });
}

void KeepAwakeReasons::setLidClosed(bool closed)
{
    if (closed != m_lidClosed)
        changeGuarded([&] { m_lidClosed = closed; });
}

void KeepAwakeReasons::setExternalScreen(std::optional<bool> connected)
{
    if (connected != m_externalScreen)
        changeGuarded([&] { m_externalScreen = connected; });
}

bool KeepAwakeReasons::needsScreens() const
{
    return m_lidGuard && m_lidClosed && runsOnBattery();
}

bool KeepAwakeReasons::isInBag() const
{
    return needsScreens() && m_externalScreen == false;
}

void KeepAwakeReasons::setBagTimeUp()
{
    if (isInBag() && !m_bagTimeUp)
        changeGuarded([&] { m_bagTimeUp = true; });
}

// The figure changes at nearly every sample: it is announced only while the guard holds,
// when the views name it, and when the guard starts or stops holding.
void KeepAwakeReasons::setProcessorTemperature(std::optional<double> celsius)
{
    if (celsius == m_celsius)
        return;
    const auto apply = [this, celsius] {
        m_celsius = celsius;
        updateTooHot(false);
    };
    const bool wasTooHot = m_tooHot;
    const std::optional<double> previous = m_celsius;
    apply();
    if (!wasTooHot && !m_tooHot)
        return;
    m_celsius = previous;
    m_tooHot = wasTooHot;
    changeGuarded(apply);
}

// A new limit is compared afresh; between samples the margin applies on the way down.
void KeepAwakeReasons::updateTooHot(bool limitChanged)
{
    if (m_stopAboveCelsius <= 0 || !m_celsius)
        m_tooHot = false;
    else if (*m_celsius > m_stopAboveCelsius)
        m_tooHot = true;
    else if (limitChanged || *m_celsius <= m_stopAboveCelsius - coolingMargin)
        m_tooHot = false;
}

bool KeepAwakeReasons::needsTemperature() const
{
    if (m_stopAboveCelsius <= 0)
        return false;
    const bool triggerWaits = std::any_of(m_triggers.begin(), m_triggers.end(), [](const auto& entry) {
        return entry.second.enabled && entry.second.holding && !entry.second.paused;
    });
    return isActive() || (m_tooHot && triggerWaits);
}

bool KeepAwakeReasons::isActive() const
{
    return m_userActive || !activeReasonLabels().isEmpty();
}

bool KeepAwakeReasons::isUsersOwn() const
{
    return m_userActive || std::any_of(m_holds.begin(), m_holds.end(),
                                       [](const auto& entry) { return !entry.second.paused; });
}

QStringList KeepAwakeReasons::activeReasonLabels() const
{
    QStringList labels;
    for (const auto& [id, hold] : m_holds)
        if (!hold.paused)
            labels << hold.label;
    for (const auto& [id, trigger] : m_triggers)
        if (triggerCounts(id))
            labels << trigger.label;
    return labels;
}

QString KeepAwakeReasons::summary() const
{
    if (!isActive())
        return QStringLiteral("Idle");
    const QStringList labels = activeReasonLabels();
    return labels.isEmpty() ? QStringLiteral("Active")
                            : QStringLiteral("Active — ") + labels.join(QStringLiteral(", "));
}

} // namespace stayvane
