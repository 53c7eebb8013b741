// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ScheduleTrigger.h"

#include "platform/log/Logger.h"
#include "platform/text/PrintableText.h"
#include "platform/timer/WallClock.h"

namespace stayvane {
namespace {

constexpr qsizetype longestShownEntry = 80;

} // namespace

ScheduleTrigger::ScheduleTrigger(WallClock& clock, QObject* parent) : KeepAwakeTrigger(parent), m_clock(clock)
{
    connect(&m_clock, &WallClock::alarm, this, &ScheduleTrigger::reconsider);
}

ScheduleTrigger::~ScheduleTrigger() = default;

void ScheduleTrigger::setEntries(const QStringList& entries)
{
    QList<ScheduleRange> ranges;
    for (const QString& entry : entries) {
        if (const auto range = ScheduleRange::parse(entry)) {
            if (!ranges.contains(*range))
                ranges.append(*range);
        } else {
            Logger::shared().info(QStringLiteral("Schedule entry ignored: ") +
                                  printableText(entry, longestShownEntry));
        }
    }
    Q_EMIT willChange();
    m_schedule = Schedule(ranges);
    reconsider();
}

QStringList ScheduleTrigger::entries() const
{
    QStringList texts;
    for (const ScheduleRange& range : m_schedule.ranges())
        texts.append(range.text());
    return texts;
}

void ScheduleTrigger::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    publish(m_enabled, on);
    reconsider();
}

QString ScheduleTrigger::holdingLabel() const
{
    return isHolding() ? m_label : QString();
}

// Runs at every boundary and after a jump of the clock: an alarm that went off a little
// early (or a jump backwards) finds the same state and only sets the alarm again.
void ScheduleTrigger::reconsider()
{
    ScheduleState state;
    QString label;
    if (m_enabled && !m_schedule.isEmpty()) {
        const QDateTime now = m_clock.now();
        state = m_schedule.stateAt(now);
        if (state.active)
            label = scheduleHoldingLabel(now, state.boundary);
    }
    if (state.boundary)
        m_clock.setAlarm(*state.boundary);
    else
        m_clock.cancelAlarm();
    const bool changed = state.active != m_state.active || label != m_label;
    if (changed)
        Q_EMIT willChange();
    m_state = state;
    m_label = label;
    if (changed)
        Q_EMIT holdingChanged();
}

} // namespace stayvane
