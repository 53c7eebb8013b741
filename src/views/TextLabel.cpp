// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/TextLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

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

void TextLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_elideMode)
        return;
    m_elideMode = mode;
    setWordWrap(false);
    updateGeometry();
    update();
}

bool TextLabel::isElided() const
{
    return m_elideMode != Qt::ElideNone && fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize TextLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    if (m_elideMode != Qt::ElideNone) {
        const QMargins margins = contentsMargins();
        size.setWidth(qMin(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 3 +
                                             margins.left() + margins.right()));
    }
    return size;
}

void TextLabel::paintEvent(QPaintEvent* event)
{
    if (!isElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), m_elideMode, area.width());
    style()->drawItemText(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shown, foregroundRole());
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
