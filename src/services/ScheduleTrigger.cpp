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
    const bool held = isHolding();
    const QString heldLabel = holdingLabel();
    if (!m_enabled || m_schedule.isEmpty()) {
        m_state = {};
        m_clock.cancelAlarm();
    } else {
        const QDateTime now = m_clock.now();
        m_state = m_schedule.stateAt(now);
        m_label =
            m_state.active && m_state.boundary ? scheduleHoldingLabel(now, *m_state.boundary) : QString();
        if (m_state.boundary)
            m_clock.setAlarm(*m_state.boundary);
        else
            m_clock.cancelAlarm();
    }
    if (isHolding() != held || holdingLabel() != heldLabel) {
        Q_EMIT willChange();
        Q_EMIT holdingChanged();
    }
}

} // namespace stayvane
