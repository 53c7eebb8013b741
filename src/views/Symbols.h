// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <span>

namespace stayvane {

// The symbols the panel shows, named as the views name them ("moon.zzz"). Each maps to
// a freedesktop icon name that the desktop's icon theme may provide, and to a bundled
// drawing used where the theme has none, so every symbol shows without any icon theme.
namespace Symbols {

struct Entry
{
    const char* name;
    const char* themeName; // empty: no freedesktop icon means the same thing
};

std::span<const Entry> table();

QString themeName(const QString& name);
QString bundledPath(const QString& name);
bool isKnown(const QString& name);

// The theme's icon where it has one, else the bundled drawing.
QIcon icon(const QString& name);
// The symbol drawn in a single colour in a square of pixelSize device-independent pixels.
QPixmap pixmap(const QString& name, int pixelSize, const QColor& color, qreal devicePixelRatio);

// The cup of the tray: full and steaming while keep-awake is active, empty otherwise.
QIcon trayIcon(bool isActive);
// The application's own icon, in colour: the window's and the taskbar's.
QIcon appIcon();

} // namespace Symbols
} // namespace stayvane
