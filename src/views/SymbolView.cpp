// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/SymbolView.h"

#include "views/Symbols.h"

#include <QPainter>

namespace stayvane {

// Paints one tinted symbol at a fixed size. The setters store a new symbol or colour and schedule
// a repaint, skipping both when nothing changes; paintEvent then asks Symbols for the pixmap.
SymbolView::SymbolView(const QString& symbol, int pixelSize, NamedColor color, int frameWidth,
                       QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_pixelSize(pixelSize), m_color(color), m_frameWidth(frameWidth)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(NamedColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

// Depends on neither symbol nor colour, so the setters need no new layout.
QSize SymbolView::sizeHint() const
{
    return {m_frameWidth > 0 ? m_frameWidth : m_pixelSize, m_pixelSize};
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap pixmap = Symbols::pixmap(m_symbol, m_pixelSize, Theme::color(m_color), devicePixelRatioF());
    // Centres with integer division: a 13-pixel symbol in a 22-wide frame starts at x = 4.
    const QRect target((width() - m_pixelSize) / 2, (height() - m_pixelSize) / 2, m_pixelSize, m_pixelSize);
    painter.drawPixmap(target, pixmap);
}

} // namespace stayvane
