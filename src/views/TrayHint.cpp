// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/TrayHint.h"

#include "platform/session/SessionType.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace stayvane {

QStringList traySessionLimitations()
{
    QStringList lines;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return lines;
    const QString platform = QGuiApplication::platformName();
    if (!platform.startsWith(QLatin1String("wayland")) && platform != QLatin1String("xcb"))
        return lines;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        lines << QStringLiteral("Tray icon unavailable: no tray host is running; run stayvane again to open "
                                "this panel");
    if (currentSessionType() == SessionType::wayland)
        lines << waylandPlacementLimitation;
    return lines;
}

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
    return QStringLiteral("No system tray found, so Stayvane opens as a window. ") + how +
           QStringLiteral(" Run stayvane --show to open this window again.");
}

} // namespace stayvane
