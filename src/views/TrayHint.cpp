// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/TrayHint.h"

namespace stayvane {

QString trayHint(const QStringList& desktopNames)
{
    const auto names = [&desktopNames](const char* name) {
        return desktopNames.contains(QLatin1String(name), Qt::CaseInsensitive);
    };
    QString how;
    if (names("GNOME") || names("Unity") || names("ubuntu"))
        how = QStringLiteral("GNOME shows tray icons only with the AppIndicator extension: install "
                             "gnome-shell-extension-appindicator (\u201cAppIndicator and KStatusNotifierItem "
                             "Support\u201d), turn it on in the Extensions app, then log out and in.");
    else if (names("KDE"))
        how = QStringLiteral("Add the \u201cSystem Tray\u201d widget to a panel.");
    else
        how = QStringLiteral("Add a system tray or status notifier applet to your desktop's panel.");
    // The command on a line of its own: a wrapped line must not break it apart.
    return QStringLiteral("No system tray found, so Stayvane opens as a window. ") + how +
           QStringLiteral(" To open this window again, run:\n") + showCommand;
}

} // namespace stayvane
