// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/inhibitors/InhibitorsPlatform.h"

#include <QWidget>

namespace stayvane {

class TextLabel;

// One inhibitor lock: who holds it, why, and what it holds in which mode (and who lists it),
// with a mark on the ones this program holds.
class InhibitorRow : public QWidget
{
    Q_OBJECT
public:
    explicit InhibitorRow(const Inhibitor& inhibitor, QWidget* parent = nullptr);

    // The program's name, or "Unnamed program" when it gave none.
    static QString whoText(const QString& who);

    QString who() const;
    QString why() const;
    // "sleep:idle · block · logind"
    QString details() const;
    bool isMarkedOurs() const { return m_ourMark != nullptr; }

private:
    TextLabel* m_who;
    TextLabel* m_why;
    TextLabel* m_details;
    TextLabel* m_ourMark = nullptr;
};

} // namespace stayvane
