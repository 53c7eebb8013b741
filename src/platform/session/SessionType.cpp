// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session/SessionType.h"

#include <QGuiApplication>

namespace stayvane {

// Chooses between X11 and Wayland by taking the first clue that decides, with X11 as the answer
// when none does. An unrecognised session type such as "tty" decides nothing and falls through to
// the next clue. currentSessionType() supplies the clues from the environment and Qt.
SessionType sessionTypeFrom(const QString& xdgSessionType, const QString& waylandDisplay,
                            const QString& qtPlatformName)
{
    if (xdgSessionType == QLatin1String("wayland"))
        return SessionType::wayland;
    if (xdgSessionType == QLatin1String("x11"))
        return SessionType::x11;
    if (!waylandDisplay.isEmpty())
        return SessionType::wayland;
    return qtPlatformName.startsWith(QLatin1String("wayland")) ? SessionType::wayland : SessionType::x11;
}

SessionType currentSessionType()
{
    // Without a QGuiApplication there is no platform plugin to ask; the empty name then counts as
    // X11 in the last step.
    const QString platform = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::platformName()
                                 : QString();
    return sessionTypeFrom(qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                           platform);
}

} // namespace stayvane
