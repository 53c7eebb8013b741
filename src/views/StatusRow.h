// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/Theme.h"

#include <QWidget>

namespace stayvane {

class SymbolView;
class TextLabel;

// One line of a status card: a symbol in its colour, a title, and a value on the
// trailing side in its own colour.
class StatusRow : public QWidget
{
    Q_OBJECT
public:
    StatusRow(const QString& icon, NamedColor iconColor, const QString& title, QWidget* parent = nullptr);

    void setIconColor(NamedColor color);
    void setValue(const QString& value, NamedColor valueColor);

    QString title() const;
    QString value() const;
    NamedColor iconColor() const;
    NamedColor valueColor() const;

private:
    SymbolView* m_icon;
    TextLabel* m_title;
    TextLabel* m_value;
};

} // namespace stayvane
