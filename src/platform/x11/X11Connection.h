// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

typedef struct _XDisplay Display;

namespace stayvane {

// A connection of our own to the X server named by $DISPLAY. Absent on Wayland-only
// sessions and where no X server answers.
class X11Connection
{
public:
    static std::unique_ptr<X11Connection> open();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* display() const { return m_display; }

private:
    explicit X11Connection(Display* display) : m_display(display) {}
    Display* m_display;
};

} // namespace stayvane
