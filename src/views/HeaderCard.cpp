// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/HeaderCard.h"

#include "views/CompactToggleStyle.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace stayvane {

HeaderCard::HeaderCard(const QString& symbol, Accessory accessory, QWidget* parent)
    : Card(10, NamedColor::controlBackground, 1.0, parent)
{
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(12, 12, 12, 12);
    m_rows->setSpacing(10);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(12);
    m_rows->addLayout(layout);

    m_symbol = new SymbolView(symbol, 28, NamedColor::secondaryLabel, 40, this);
    layout->addWidget(m_symbol);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new TextLabel(QString(), 14, QFont::DemiBold, NamedColor::primaryLabel, this);
    m_subtitle = new TextLabel(QString(), 11, QFont::Normal, NamedColor::secondaryLabel, this);
    // Wider desktop fonts would otherwise push the card past the panel's width.
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // The texts take the free width, so the subtitle wraps only where it must.
    layout->addLayout(texts, 1);

    if (accessory == Accessory::toggle) {
        m_toggle = new CompactToggleStyle(this);
        layout->addWidget(m_toggle);
    }
}

// Sets all four parts together, so nothing of the previous state stays behind.
void HeaderCard::setState(const QString& symbol, NamedColor color, const QString& title,
                          const QString& subtitle)
{
    m_symbol->setSymbol(symbol);
    m_symbol->setColor(color);
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

// The card becomes the footer's parent and deletes it with itself. A second call adds another row
// below and does not replace the first.
void HeaderCard::setFooter(QWidget* footer)
{
    footer->setParent(this);
    m_rows->addWidget(footer);
}

QString HeaderCard::title() const
{
    return m_title->text();
}

QString HeaderCard::subtitle() const
{
    return m_subtitle->text();
}

} // namespace stayvane
