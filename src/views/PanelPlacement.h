// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace stayvane {

// Said once in the log where the program draws through Wayland, which lets no program
// place its own windows.
inline const QString waylandPlacementLimitation =
    QStringLiteral("Panel placement unavailable: on Wayland the compositor places it");

// Where the panel goes on a screen: next to the tray icon when its geometry is known
// (below an icon near the top edge, above one near the bottom, beside one near a side),
// otherwise in the corner of the work area nearest the desktop's panel, that is, the
// edge the work area leaves free. Always inside the work area.
QPoint panelPosition(const QRect& iconGeometry, const QSize& panelSize, const QRect& screenGeometry,
                     const QRect& availableGeometry);

} // namespace stayvane
