// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace stayvane {

// The desktop environments this session names (XDG_CURRENT_DESKTOP, "GNOME", "KDE", ...),
// most specific first; empty when it names none.
QStringList currentDesktopNames();

} // namespace stayvane
