// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/StatusRow.h"

#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QHBoxLayout>

namespace stayvane {

// Lays out a symbol, a title and a trailing value in one line, and passes later changes and
// queries on to those child widgets. The row keeps no copy of its own, so the getters report what
// is displayed. The value is empty until setValue is called.
StatusRow::StatusRow(const QString& icon, NamedColor iconColor, const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(8);
    // The 13-pixel symbol sits in a frame 22 wide, so titles start at the same place in each row.
    m_icon = new SymbolView(icon, 13, iconColor, 22, this);
    m_title = new TextLabel(title, 12, QFont::Normal, NamedColor::primaryLabel, this);
    m_value = new TextLabel(QString(), 12, QFont::Medium, NamedColor::primaryLabel, this);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addStretch();
    layout->addWidget(m_value);
}

void StatusRow::setIconColor(NamedColor color)
{
    m_icon->setColor(color);
}

void StatusRow::setValue(const QString& value, NamedColor valueColor)
{
    m_value->setText(value);
    m_value->setColor(valueColor);
}

QString StatusRow::title() const
{
    return m_title->text();
}

QString StatusRow::value() const
{
    return m_value->text();
}

NamedColor StatusRow::iconColor() const
{
    return m_icon->color();
}

NamedColor StatusRow::valueColor() const
{
    return m_value->color();
}

} // namespace stayvane
