// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace stayvane {

// How to get a tray icon on the named desktop, for a session where no tray host runs.
QString trayHint(const QStringList& desktopNames);

} // namespace stayvane
