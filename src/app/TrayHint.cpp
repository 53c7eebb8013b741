// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TrayHint.h"

namespace stayvane {

// Joins a fixed opening, advice chosen by desktop, and the command that reopens the window. The
// GNOME group is tested before KDE, so a list naming both gets the GNOME advice; an empty or
// unknown list gets the general one.
QString trayHint(const QStringList& desktopNames)
{
    // Compares whole list entries without regard to case: "kde" matches KDE, "KDE Plasma" does
    // not.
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
    return QStringLiteral("No system tray found, so Stayvane opens as a window. ") + how +
           QStringLiteral(" Run stayvane --show to open this window again.");
}

} // namespace stayvane
