// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>

namespace stayvane {

// The colours the panel draws with. Views name them; only Theme knows their values,
// which follow the desktop's palette (the accent is its highlight colour) and switch
// between light and dark variants with it.
enum class NamedColor
{
    accent,
    primaryLabel,
    secondaryLabel,
    green,
    orange,
    red,
    blue,
    purple,
    cyan,
    white,
    black,
    clear,
    windowBackground,
    controlBackground,
    separator,
};

namespace Theme {

QColor color(NamedColor name, qreal opacity = 1.0);
bool isDark();

// The interface font at a size in pixels.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// The standard spacing between siblings of a stack.
inline constexpr int defaultSpacing = 8;

} // namespace Theme
} // namespace stayvane
