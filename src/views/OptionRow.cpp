// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/OptionRow.h"

#include "views/CompactToggleStyle.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace stayvane {

// Assembles a symbol, a two-line text column and a switch from left to right, with sizes and
// padding taken from the look. The labels, switch and outer layout are kept so that later calls
// can change the texts or slip extra controls in before the switch.
OptionRow::OptionRow(const QString& symbol, const QString& title, const QString& subtitle, const Look& look,
                     QWidget* parent)
    : QWidget(parent)
{
    auto* layout = m_layout = new QHBoxLayout(this);
    layout->setContentsMargins(look.padding);
    layout->setSpacing(8);
    layout->addWidget(new SymbolView(symbol, look.symbolSize, NamedColor::secondaryLabel, 22, this));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = new TextLabel(title, look.titleSize, QFont::Normal, NamedColor::primaryLabel, this);
    m_subtitle = new TextLabel(subtitle, look.subtitleSize, QFont::Normal, NamedColor::secondaryLabel, this);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // Either way the switch ends up at the far end: wrapping texts take the spare width
    // themselves, otherwise an empty stretch takes it.
    if (look.wrapsText) {
        m_title->setWordWrap(true);
        m_subtitle->setWordWrap(true);
        layout->addLayout(texts, 1);
    } else {
        layout->addLayout(texts);
        layout->addStretch();
    }

    m_toggle = new CompactToggleStyle(this);
    m_toggle->setAccessibleName(title);
    layout->addWidget(m_toggle);
}

void OptionRow::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
}

void OptionRow::setTitle(const QString& title)
{
    m_title->setText(title);
}

void OptionRow::addAccessory(QWidget* accessory)
{
    // The switch's index is looked up on each call, so a later accessory lands after earlier ones,
    // still before the switch.
    m_layout->insertWidget(m_layout->indexOf(m_toggle), accessory);
}

} // namespace stayvane
