// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PanelButton.h"

#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace stayvane {
namespace {

// A push button that paints its own frame and shows symbol and text through child widgets. Its
// look decides size, layout and colors; press, release and enabled changes go through
// updateFade(), which fades the whole button with a graphics effect. A tint change recolors the
// children and repaints the frame.
constexpr int cornerRadius = 6;

} // namespace

PanelButton::PanelButton(const QString& symbol, const QString& text, const Look& look, QWidget* parent)
    : QAbstractButton(parent), m_look(look)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    // Clicking does not take focus, so the ring drawn in paintEvent() is for keyboard users.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(look.fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(look.padding);
    m_layout->setSpacing(look.spacing);
    // Matched by a second stretch after the label, which centers the content in a wide button.
    if (look.fillsWidth)
        m_layout->addStretch();
    if (!symbol.isEmpty()) {
        // A symbol size of zero or less means the font size is used.
        m_symbol = new SymbolView(symbol, look.symbolSize > 0 ? look.symbolSize : look.fontSize, labelColor(),
                                  0, this);
        // Lets clicks on the symbol reach the button beneath it.
        m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_layout->addWidget(m_symbol);
    }
    m_label = new TextLabel(text, look.fontSize, look.weight, labelColor(), this);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->addWidget(m_label);
    if (look.fillsWidth)
        m_layout->addStretch();

    connect(this, &QAbstractButton::pressed, this, &PanelButton::updateFade);
    connect(this, &QAbstractButton::released, this, &PanelButton::updateFade);
}

// Pressed and disabled buttons fade, label included.
void PanelButton::updateFade()
{
    // Disabled takes precedence over pressed.
    const qreal opacity = !isEnabled() ? 0.5 : isDown() ? 0.7 : 1.0;
    if (opacity == 1.0) {
        // Removing the effect also deletes it, so full opacity costs no offscreen drawing and the
        // next fade creates a new one.
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

NamedColor PanelButton::labelColor() const
{
    // A prominent button is filled with the tint, so a label in the same color would vanish.
    return m_look.kind == Kind::prominent ? NamedColor::white : m_look.tint;
}

void PanelButton::setTint(NamedColor tint)
{
    if (tint == m_look.tint)
        return;
    m_look.tint = tint;
    applyColors();
    update();
}

void PanelButton::applyColors()
{
    // Buttons made without a symbol have none to recolor.
    if (m_symbol)
        m_symbol->setColor(labelColor());
    m_label->setColor(labelColor());
}

QSize PanelButton::sizeHint() const
{
    // The base class does not measure child widgets, so the size comes from the layout; the fixed
    // size policy relies on it.
    return m_layout->sizeHint();
}

void PanelButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        updateFade();
}

void PanelButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen is centered on the path, so the half-pixel inset keeps the outline inside the
    // widget: a width of 100 spans 0.5 to 99.5.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, cornerRadius, cornerRadius);
    switch (m_look.kind) {
    case Kind::plain:
        break;
    case Kind::prominent:
        painter.fillPath(path, Theme::color(m_look.tint));
        break;
    case Kind::bordered:
        painter.setPen(QPen(Theme::color(m_look.tint), 1.0));
        painter.drawPath(path);
        break;
    }
    // Drawn last, over any fill or border, and for plain buttons too.
    if (hasFocus()) {
        painter.setPen(QPen(Theme::color(NamedColor::accent, 0.5), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}

} // namespace stayvane
