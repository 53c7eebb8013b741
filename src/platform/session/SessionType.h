// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace stayvane {

enum class SessionType
{
    x11,
    wayland
};

// The session's own word first (XDG_SESSION_TYPE "wayland" or "x11"), then whether a
// Wayland display is named, then the Qt platform plugin in use.
SessionType sessionTypeFrom(const QString& xdgSessionType, const QString& waylandDisplay,
                            const QString& qtPlatformName);

// The same rule applied to this process's environment: the one place that decides it.
SessionType currentSessionType();

} // namespace stayvane
