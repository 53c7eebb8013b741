// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PopoverTabButton.h"

#include "views/Card.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QVBoxLayout>

namespace stayvane {

// Builds the button from a card that holds the symbol and the title, and leaves all drawing to
// these children. The card is sized by hand in resizeEvent(), and the size hints are taken from
// it. setSelected() only recolours; the tab bar decides which button is selected.
PopoverTabButton::PopoverTabButton(PopoverTab tab, QWidget* parent) : QAbstractButton(parent), m_tab(tab)
{
    setText(title(tab));
    setAccessibleName(title(tab));
    setObjectName(QStringLiteral("tab-") + rawValue(tab));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_background = new Card(8, NamedColor::clear, 1.0, this);
    // Covers the card's children too, so presses anywhere on it reach the button underneath.
    m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(m_background);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(4);
    m_symbol = new SymbolView(symbolName(tab), 18, NamedColor::secondaryLabel, 0, m_background);
    m_title = new TextLabel(title(tab), 10, QFont::Normal, NamedColor::secondaryLabel, m_background);
    m_title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
}

void PopoverTabButton::setSelected(bool selected)
{
    m_isSelected = selected;
    // The fill is a faint accent when selected, so that the symbol and title in full accent still
    // stand out from it.
    m_background->setFill(selected ? NamedColor::accent : NamedColor::clear, selected ? 0.12 : 1.0);
    const NamedColor tint = selected ? NamedColor::accent : NamedColor::secondaryLabel;
    m_symbol->setColor(tint);
    m_title->setColor(tint);
}

QSize PopoverTabButton::sizeHint() const
{
    // With no preferred width, longer titles get no more room than short ones and the bar can
    // share its width equally.
    return {0, m_background->sizeHint().height()};
}

QSize PopoverTabButton::minimumSizeHint() const
{
    // The real minimum width is kept here so that a layout does not squeeze the title.
    return {m_background->minimumSizeHint().width(), m_background->sizeHint().height()};
}

// QAbstractButton leaves paintEvent() pure virtual, so an override is required even though the
// child widgets draw everything.
void PopoverTabButton::paintEvent(QPaintEvent*) {}

void PopoverTabButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    m_background->setFocusRing(true);
}

void PopoverTabButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    m_background->setFocusRing(false);
}

void PopoverTabButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // The card is in no layout of this button, so nothing else would make it follow the size.
    m_background->setGeometry(rect());
}

} // namespace stayvane
