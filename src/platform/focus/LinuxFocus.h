// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/focus/FocusPlatform.h"
#include "platform/session/SessionType.h"

#include <memory>

namespace stayvane {

// The X11 window manager's view of the focused window; on Wayland nothing can tell (an X
// connection there would see only the Xwayland clients), which support() says.
std::unique_ptr<FocusPlatform> createFocusPlatform(SessionType session);

} // namespace stayvane
