// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/focus/LinuxFocus.h"

#include "platform/focus/X11FocusedWindow.h"

namespace stayvane {
namespace {

class WaylandFocus : public FocusPlatform
{
public:
    FocusSupport support() const override { return FocusSupport::notOnWayland; }
    void start(FocusedWindowHandler) override {}
    void stop() override {}
};

} // namespace

std::unique_ptr<FocusPlatform> createFocusPlatform(SessionType session)
{
    if (session == SessionType::wayland)
        return std::make_unique<WaylandFocus>();
    return std::make_unique<X11FocusedWindow>();
}

} // namespace stayvane
