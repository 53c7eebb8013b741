// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session/CurrentDesktop.h"

namespace stayvane {

// Splits on colons, keeping the order: "ubuntu:GNOME" gives "ubuntu", then "GNOME".
QStringList currentDesktopNames()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

} // namespace stayvane
