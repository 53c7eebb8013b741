// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ActivationDuration.h"

#include <QWidget>

class QComboBox;
class QTimeEdit;

namespace stayvane {

// "Keep awake for" a choice of "Indefinitely", the preset lengths, or "Until…" a time of
// day, picked in a small time field shown beside the list.
class DurationPicker : public QWidget
{
    Q_OBJECT
public:
    static inline const QString untilChoice = QStringLiteral("Until\u2026");

    explicit DurationPicker(QWidget* parent = nullptr);

    // Shows a duration without reporting it as chosen.
    void setDuration(const ActivationDuration& duration);
    ActivationDuration duration() const;

    QComboBox& choices() const { return *m_choices; }
    QTimeEdit& timeField() const { return *m_timeField; }

Q_SIGNALS:
    // The user picked another duration.
    void chosen(const ActivationDuration& duration);

private:
    void reportChoice();

    QComboBox* m_choices;
    QTimeEdit* m_timeField;
    QList<ActivationDuration> m_listed; // what each entry of the list stands for, "Until…" last
};

} // namespace stayvane
