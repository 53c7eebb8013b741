// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/PopoverTab.h"

#include <QAbstractButton>

namespace stayvane {

class Card;
class SymbolView;
class TextLabel;

// One button of the tab bar: the tab's symbol above its title, tinted with the accent
// colour on an accent-tinted card while selected, ringed while it has the keyboard focus.
class PopoverTabButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PopoverTabButton(PopoverTab tab, QWidget* parent = nullptr);

    PopoverTab tab() const { return m_tab; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);

    const Card& background() const { return *m_background; }
    const SymbolView& symbol() const { return *m_symbol; }
    const TextLabel& titleLabel() const { return *m_title; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    PopoverTab m_tab;
    bool m_isSelected = false;
    Card* m_background;
    SymbolView* m_symbol;
    TextLabel* m_title;
};

} // namespace stayvane
