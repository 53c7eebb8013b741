// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/Card.h"

#include <QPainter>
#include <QPainterPath>

namespace stayvane {

// Paints a rounded rectangle over the widget's whole area in a theme colour. setFill asks for a
// repaint only when the fill or opacity differs, and paintEvent looks the colour up afresh,
// drawing nothing when its alpha is zero.
Card::Card(int radius, NamedColor fill, qreal opacity, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_fill(fill), m_opacity(opacity)
{}

void Card::setFill(NamedColor fill, qreal opacity)
{
    if (fill == m_fill && opacity == m_opacity)
        return;
    m_fill = fill;
    m_opacity = opacity;
    update();
}

void Card::setFocusRing(bool shown)
{
    if (shown == m_hasFocusRing)
        return;
    m_hasFocusRing = shown;
    update();
}

void Card::paintEvent(QPaintEvent*)
{
    const QColor color = Theme::color(m_fill, m_opacity);
    if (color.alpha() == 0 && !m_hasFocusRing)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, color);
    if (m_hasFocusRing) {
        // The same ring as the panel's other controls, inside the edge so that nothing clips it.
        painter.setPen(QPen(Theme::color(NamedColor::accent, 0.5), 2.0));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_radius - 1, m_radius - 1);
    }
}

} // namespace stayvane
