// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/QuickActionButton.h"

#include "views/SymbolView.h"
#include "views/TextLabel.h"
#include "views/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace stayvane {

// Places a symbol over a label in a layout and lets these children draw themselves, so the button
// paints nothing but its focus ring. The size hints come straight from the layout, and the label
// also serves as the accessible name.
QuickActionButton::QuickActionButton(const QString& icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Clicks do not give focus, so the ring appears for those who tab to the button and not after
    // a mouse press.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(5);
    auto* symbol = new SymbolView(icon, 18, NamedColor::primaryLabel, 0, this);
    auto* text = new TextLabel(label, 10, QFont::Normal, NamedColor::primaryLabel, this);
    text->setAlignment(Qt::AlignHCenter);
    // The casts give both elements the same pointer type, which the braced list needs.
    for (QWidget* part : {static_cast<QWidget*>(symbol), static_cast<QWidget*>(text)}) {
        // Presses on the symbol or the text go to the button itself.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(part, 0, Qt::AlignHCenter);
    }
}

QSize QuickActionButton::sizeHint() const
{
    return layout()->sizeHint();
}

QSize QuickActionButton::minimumSizeHint() const
{
    return layout()->minimumSize();
}

// Plain: only the label is drawn, with a focus ring for keyboard use.
void QuickActionButton::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(NamedColor::accent, 0.5), 2.0));
    // The inset of 1 is half the pen's width of 2, so the stroke stays inside the widget: at a
    // width of 60 the line runs from 1 to 59 and its outer edge from 0 to 60.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

} // namespace stayvane
