// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/TextLabel.h"

#include <QEvent>

namespace stayvane {

TextLabel::TextLabel(const QString& text, int pixelSize, QFont::Weight weight, NamedColor color,
                     QWidget* parent)
    : QLabel(text, parent), m_color(color)
{
    setFont(Theme::font(pixelSize, weight));
    // Inside a button the label would otherwise take the button's text role and ignore
    // its own colour.
    setForegroundRole(QPalette::WindowText);
    setTextFormat(Qt::PlainText);
    applyColor();
}

void TextLabel::setColor(NamedColor color, qreal opacity)
{
    if (color == m_color && opacity == m_opacity)
        return;
    m_color = color;
    m_opacity = opacity;
    applyColor();
}

void TextLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyColor();
}

void TextLabel::applyColor()
{
    m_applying = true;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::color(m_color, m_opacity));
    setPalette(palette);
    m_applying = false;
}

} // namespace stayvane
