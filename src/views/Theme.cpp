// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/Theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

namespace stayvane::Theme {
namespace {

// Resolves named colours and fonts against the application's palette and fonts at each call, with
// nothing cached. Labels and backgrounds come from palette roles, while the hues have a light and
// a dark value chosen through isDark(). Opacity is applied last, so it multiplies with a
// translucency the name already has. A widget that keeps a result must ask again after a palette
// change.
QPalette currentPalette()
{
    return QGuiApplication::palette();
}

QColor pick(QRgb light, QRgb dark)
{
    return QColor::fromRgb(isDark() ? dark : light);
}

// Scales the alpha the colour already has: secondaryLabel at opacity 0.5 ends at 0.6 × 0.5 = 0.3,
// and clear stays at 0.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

} // namespace

bool isDark()
{
    const QPalette palette = currentPalette();
    // Text lighter than its window means dark: window 45 with text 230 is dark. Equal lightness
    // counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor color(NamedColor name, qreal opacity)
{
    const QPalette palette = currentPalette();
    QColor result;
    switch (name) {
    case NamedColor::accent:
        result = palette.color(QPalette::Active, QPalette::Highlight);
        break;
    case NamedColor::primaryLabel:
        result = palette.color(QPalette::Active, QPalette::WindowText);
        break;
    case NamedColor::secondaryLabel:
        result = withAlpha(palette.color(QPalette::Active, QPalette::WindowText), 0.6);
        break;
    case NamedColor::green:
        result = pick(0xff28a745, 0xff30d158);
        break;
    case NamedColor::orange:
        result = pick(0xfff08c00, 0xffff9f0a);
        break;
    case NamedColor::red:
        result = pick(0xffe0352b, 0xffff453a);
        break;
    case NamedColor::blue:
        result = pick(0xff0a74e6, 0xff0a84ff);
        break;
    case NamedColor::purple:
        result = pick(0xffa550d6, 0xffbf5af2);
        break;
    case NamedColor::cyan:
        result = pick(0xff1e9fd4, 0xff64d2ff);
        break;
    case NamedColor::white:
        result = Qt::white;
        break;
    case NamedColor::black:
        result = Qt::black;
        break;
    case NamedColor::clear:
        result = Qt::transparent;
        break;
    case NamedColor::windowBackground:
        result = palette.color(QPalette::Active, QPalette::Window);
        break;
    case NamedColor::controlBackground: {
        // Cards stand out from the window the way input fields do; where the theme gives
        // both the same colour, a shade towards the card side of the window is used.
        const QColor window = palette.color(QPalette::Active, QPalette::Window);
        result = palette.color(QPalette::Active, QPalette::Base);
        // Lightness runs from 0 to 255. Window 240 with base 245 differs by 5, so the shade is
        // used; with base 255 the difference is 15 and Base stays.
        if (qAbs(result.lightness() - window.lightness()) < 6)
            result = isDark() ? window.darker(125) : window.lighter(106);
        break;
    }
    case NamedColor::separator:
        result = withAlpha(palette.color(QPalette::Active, QPalette::WindowText), 0.18);
        break;
    }
    return withAlpha(result, opacity);
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont result = QGuiApplication::font();
    // Replaces the point size in this copy; the application's own font is unchanged.
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QFont monospacedFont(int pixelSize, QFont::Weight weight)
{
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

} // namespace stayvane::Theme
