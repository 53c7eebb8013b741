// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace stayvane {

// Opens a connection to the display named by DISPLAY and closes it with the object; an unset or
// empty variable or a failed connection gives a null pointer.
std::unique_ptr<X11Connection> X11Connection::open()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !name[0])
        return nullptr;
    Display* display = XOpenDisplay(name);
    if (!display)
        return nullptr;
    return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::~X11Connection()
{
    XCloseDisplay(m_display);
}

} // namespace stayvane
