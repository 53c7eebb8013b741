// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace stayvane {

// How to get a tray icon on the named desktop, for a session where no tray host runs.
QString trayHint(const QStringList& desktopNames);

inline const QString waylandPlacementLimitation =
    QStringLiteral("Panel placement unavailable: on Wayland the compositor places it");
// What this session's display server leaves the tray icon and the panel unable to do, one
// sentence each; empty without a real display server (offscreen).
QStringList traySessionLimitations();

} // namespace stayvane
