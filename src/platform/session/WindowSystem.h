// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace stayvane {

// Which Qt platform plugin draws this program's windows. On a Wayland session where an X
// server (XWayland) is reachable they are drawn through it: Qt 6.4's Wayland client can
// crash when the compositor adds and removes an output while announcing another (which a
// virtual display does), and an X11 window can be placed by its tray icon. Qt's Wayland
// client stays the fallback for a session without XWayland. A session-wide
// QT_QPA_PLATFORM=wayland is overridden for that reason; any other platform asked for
// (xcb, offscreen, ...) is kept. The session itself stays Wayland for everything else
// (see SessionType.h).
//
// The platform list for Qt ("xcb;wayland": Qt falls back to the second when the X server
// cannot be reached), or empty to leave Qt's own choice.
QString windowSystemPlatformFor(const QString& xdgSessionType, const QString& waylandDisplay,
                                const QString& x11Display, const QString& requestedPlatform);

// The same rule applied to this process's environment, before the application exists.
QString windowSystemPlatform();

// Whether this process draws its windows through Qt's Wayland client, known once the
// application exists.
bool drawsThroughQtWaylandClient();

} // namespace stayvane
