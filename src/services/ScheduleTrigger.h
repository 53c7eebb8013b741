// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/KeepAwakeTrigger.h"
#include "services/Schedule.h"

namespace stayvane {

class WallClock;

// Holds during the active hours of the user's schedule ("On schedule until 18:00"). While
// enabled with a schedule, exactly one wall-clock alarm is set, at the next boundary; the
// clock being set or the machine resuming sets it anew. Off, or without hours, nothing is set.
class ScheduleTrigger : public KeepAwakeTrigger
{
    Q_OBJECT
public:
    explicit ScheduleTrigger(WallClock& clock, QObject* parent = nullptr);
    ~ScheduleTrigger() override;

    // Entries as written in the settings; one that does not read as active hours is left out
    // with a log line. What is kept is written the one way ScheduleRange writes it.
    void setEntries(const QStringList& entries);
    QStringList entries() const;

    void setEnabled(bool on) override;
    bool isEnabled() const override { return m_enabled; }
    bool isHolding() const override { return m_enabled && m_state.active; }
    QString holdingLabel() const override;

private:
    void reconsider();

    WallClock& m_clock;
    bool m_enabled = false;
    Schedule m_schedule;
    ScheduleState m_state;
    QString m_label;
};

} // namespace stayvane
