// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session/WindowSystem.h"

#include "platform/session/SessionType.h"

#include <QGuiApplication>

namespace stayvane {

QString windowSystemPlatformFor(const QString& xdgSessionType, const QString& waylandDisplay,
                                const QString& x11Display, const QString& requestedPlatform)
{
    if (!requestedPlatform.isEmpty() && !requestedPlatform.startsWith(QLatin1String("wayland")))
        return {};
    if (sessionTypeFrom(xdgSessionType, waylandDisplay, requestedPlatform) != SessionType::wayland)
        return {};
    if (x11Display.isEmpty())
        return {};
    return QStringLiteral("xcb;wayland");
}

QString windowSystemPlatform()
{
    return windowSystemPlatformFor(qEnvironmentVariable("XDG_SESSION_TYPE"),
                                   qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"),
                                   qEnvironmentVariable("QT_QPA_PLATFORM"));
}

bool drawsThroughQtWaylandClient()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace stayvane
