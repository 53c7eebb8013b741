// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <vector>

namespace stayvane {
namespace {

// Records X protocol errors per connection in a stack of frames shared by all traps. The first
// trap installs one process-wide Xlib handler and the last one puts the earlier handler back;
// errors of a display without a trap are passed on to that earlier handler. Traps must be
// destroyed in reverse order of creation, since the destructor and sync() work on the newest
// frame.
struct Frame
{
    Display* display;
    int errorCode;
};

std::vector<Frame> traps;
XErrorHandler handlerBeforeTraps = nullptr;

int handleTrappedError(Display* display, XErrorEvent* event)
{
    // Newest first, so that with nested traps on one display the innermost takes the error.
    for (auto frame = traps.rbegin(); frame != traps.rend(); ++frame) {
        if (frame->display == display) {
            if (frame->errorCode == 0)
                frame->errorCode = event->error_code;
            return 0;
        }
    }
    return handlerBeforeTraps ? handlerBeforeTraps(display, event) : 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display) : m_display(display)
{
    // Errors of requests sent before the trap belong to whoever sent them.
    XSync(m_display, False);
    if (traps.empty())
        handlerBeforeTraps = XSetErrorHandler(handleTrappedError);
    traps.push_back({m_display, 0});
}

X11ErrorTrap::~X11ErrorTrap()
{
    // Errors still on their way must arrive while this frame exists; after the pop they would
    // reach an outer trap or the earlier handler.
    XSync(m_display, False);
    traps.pop_back();
    if (traps.empty())
        XSetErrorHandler(handlerBeforeTraps);
}

int X11ErrorTrap::sync()
{
    XSync(m_display, False);
    return traps.back().errorCode;
}

} // namespace stayvane
