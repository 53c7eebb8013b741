// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/TrayHint.h"

namespace stayvane {

QString trayHint(const QStringList& desktopNames)
{
    const auto names = [&desktopNames](const char* name) {
        return desktopNames.contains(QLatin1String(name), Qt::CaseInsensitive);
    };
    // Commands and package names on lines of their own: a wrapped line must not break them.
    QString how;
    if (names("GNOME") || names("Unity") || names("ubuntu"))
        how =
            QStringLiteral("GNOME shows tray icons with the AppIndicator extension (\u201cAppIndicator and "
                           "KStatusNotifierItem Support\u201d): install it and turn it on in the Extensions "
                           "app, and this window closes into the icon. A newly installed extension shows "
                           "there once you have logged out and in. Its package:\n"
                           "gnome-shell-extension-appindicator\n");
    else if (names("KDE"))
        how = QStringLiteral("Add the \u201cSystem Tray\u201d widget to a panel. ");
    else
        how = QStringLiteral("Add a system tray or status notifier applet to your desktop's panel. ");
    return QStringLiteral("No system tray found, so Stayvane opens as a window. ") + how +
           QStringLiteral("To open this window again, run:\n") + showCommand;
}

} // namespace stayvane
