// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace stayvane {

inline const QString showCommand = QStringLiteral("stayvane --show");

// How to get a tray icon on the named desktop, for a session where no tray host runs, and
// how to open the panel's window again.
QString trayHint(const QStringList& desktopNames);

} // namespace stayvane
