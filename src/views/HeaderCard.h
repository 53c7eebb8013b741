// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/Card.h"

class QVBoxLayout;

namespace stayvane {

class CompactToggleStyle;
class SymbolView;
class TextLabel;

// The card at the top of a tab: a large symbol, a title over a subtitle that wraps, and
// an optional switch at the end; below them, optionally, a footer row of more controls.
class HeaderCard : public Card
{
    Q_OBJECT
public:
    enum class Accessory
    {
        none,
        toggle
    };

    HeaderCard(const QString& symbol, Accessory accessory, QWidget* parent = nullptr);

    // Shows one state: the symbol in its colour, the title and the subtitle.
    void setState(const QString& symbol, NamedColor color, const QString& title, const QString& subtitle);
    void setFooter(QWidget* footer);

    const SymbolView& symbol() const { return *m_symbol; }
    QString title() const;
    QString subtitle() const;
    // Null without Accessory::toggle.
    CompactToggleStyle* toggle() const { return m_toggle; }

private:
    QVBoxLayout* m_rows;
    SymbolView* m_symbol;
    TextLabel* m_title;
    TextLabel* m_subtitle;
    CompactToggleStyle* m_toggle = nullptr;
};

} // namespace stayvane
