// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/DurationPicker.h"

#include "views/TextLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTimeEdit>

namespace stayvane {
namespace {

// The next full hour: a likely end of the day's task.
QTime nextFullHour()
{
    // Adding an hour and dropping the minutes turns 14:20 into 15:00; QTime wraps at midnight, so
    // 23:30 gives 00:00.
    return QTime(QTime::currentTime().addSecs(3600).hour(), 0);
}

} // namespace

// Builds the list and m_listed side by side. Entry i of one must stand for element i of the other,
// with the "until" choice last in both, because duration and setDuration translate between them by
// index.
DurationPicker::DurationPicker(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(
        new TextLabel(QStringLiteral("Keep awake for"), 11, QFont::Normal, NamedColor::secondaryLabel, this));

    m_choices = new QComboBox(this);
    m_choices->setObjectName(QStringLiteral("durationChoice"));
    m_choices->setAccessibleName(QStringLiteral("Keep awake for"));
    m_listed << ActivationDuration() << ActivationDuration::presets()
             << ActivationDuration::until(nextFullHour());
    // Stops before the last element, whose entry gets the fixed text untilChoice instead of a
    // label.
    for (qsizetype i = 0; i + 1 < m_listed.size(); ++i)
        m_choices->addItem(m_listed[i].label());
    m_choices->addItem(untilChoice);
    layout->addWidget(m_choices);

    m_timeField = new QTimeEdit(m_listed.last().time(), this);
    m_timeField->setObjectName(QStringLiteral("untilTime"));
    m_timeField->setAccessibleName(QStringLiteral("Until"));
    m_timeField->setDisplayFormat(QStringLiteral("HH:mm"));
    m_timeField->setWrapping(true);
    m_timeField->hide();
    layout->addWidget(m_timeField);
    layout->addStretch();

    connect(m_choices, &QComboBox::activated, this, &DurationPicker::reportChoice);
    connect(m_timeField, &QTimeEdit::timeChanged, this, &DurationPicker::reportChoice);
}

ActivationDuration DurationPicker::duration() const
{
    const int index = m_choices->currentIndex();
    // The time is read from the field, since the last element of m_listed keeps the time it was
    // built with.
    if (index == m_choices->count() - 1)
        return ActivationDuration::until(m_timeField->time());
    // value returns a default ActivationDuration if no entry is selected, where indexing with -1
    // would be invalid.
    return m_listed.value(index);
}

void DurationPicker::setDuration(const ActivationDuration& duration)
{
    const QSignalBlocker blockChoices(m_choices);
    // setTime emits timeChanged for changes made in code too, which would reach reportChoice and
    // emit chosen.
    const QSignalBlocker blockTime(m_timeField);
    if (duration.kind() == ActivationDuration::Kind::untilTime) {
        m_choices->setCurrentIndex(m_choices->count() - 1);
        m_timeField->setTime(duration.time());
    } else {
        qsizetype index = m_listed.indexOf(duration);
        // A length not offered (from the command line's settings or a hand-edited file)
        // gets an entry of its own, before "Until…".
        if (index < 0) {
            // Both lists take the new entry at the same index. With five elements it goes in at 4
            // and "until" moves to 5, still last.
            index = m_listed.size() - 1;
            m_listed.insert(index, duration);
            m_choices->insertItem(int(index), duration.label());
        }
        m_choices->setCurrentIndex(int(index));
    }
    m_timeField->setVisible(duration.kind() == ActivationDuration::Kind::untilTime);
}

void DurationPicker::reportChoice()
{
    const ActivationDuration picked = duration();
    m_timeField->setVisible(picked.kind() == ActivationDuration::Kind::untilTime);
    Q_EMIT chosen(picked);
}

} // namespace stayvane
