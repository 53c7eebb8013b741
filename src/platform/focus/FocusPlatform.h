// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace stayvane {

// The window that has the focus, as far as fullscreen goes.
struct FocusedWindow
{
    bool isFullscreen = false;
    QString name; // its class ("Totem"), else its title; empty when it gives neither
    // A window of this program (the panel): its _NET_WM_PID is this process.
    bool isOwn = false;
};

using FocusedWindowHandler = std::function<void(const FocusedWindow&)>;

enum class FocusSupport
{
    supported,
    notOnWayland, // Wayland compositors do not tell other programs which window is focused
    noDisplay,    // no X server answers
};

// Which window has the focus and whether it is fullscreen, reported as it changes.
class FocusPlatform
{
public:
    virtual ~FocusPlatform() = default;

    virtual FocusSupport support() const = 0;
    // Reports the focused window at once and then after every change, on the main thread,
    // until stop(). Does nothing where it is not supported.
    virtual void start(FocusedWindowHandler handler) = 0;
    virtual void stop() = 0;
};

} // namespace stayvane
