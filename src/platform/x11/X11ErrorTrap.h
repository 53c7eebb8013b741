// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

typedef struct _XDisplay Display;

namespace stayvane {

// Catches the X protocol errors of one connection while it lives, instead of letting
// Xlib's default handler end the process. Traps nest; X is only used on the main thread.
class X11ErrorTrap
{
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far; returns the first
    // error code caught since the trap was set, 0 when there was none.
    int sync();

private:
    Display* m_display;
};

} // namespace stayvane
