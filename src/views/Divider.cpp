// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/Divider.h"

#include "views/Theme.h"

#include <QPainter>

namespace stayvane {

// Paints a one-pixel line that leaves the inset free on the leading side: 200 px wide with inset
// 46, it starts at 46 left to right, at 0 right to left.
Divider::Divider(int leadingInset, QWidget* parent) : QWidget(parent), m_leadingInset(leadingInset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int start = layoutDirection() == Qt::LeftToRight ? m_leadingInset : 0;
    painter.fillRect(QRect(start, 0, width() - m_leadingInset, 1), Theme::color(NamedColor::separator));
}

} // namespace stayvane
