// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace stayvane {

// A screen the session shows things on, as the session describes it.
struct ConnectedScreen
{
    QString connector;   // the output it is plugged into ("HDMI-1", "eDP-1"); empty for none
    QString monitorName; // the session's name of the monitor (a RandR monitor, a Wayland output)
    QString edidName;    // the monitor's own name from its EDID ("DELL U2720Q"); often empty
    uint16_t vendorID = 0;
    uint16_t productID = 0;
};

using ScreensHandler = std::function<void(const std::vector<ConnectedScreen>&)>;

// The screens connected now, reported as they come and go.
class ScreensPlatform
{
public:
    virtual ~ScreensPlatform() = default;
    // Reports the screens at once and then after every change, on the main thread, until
    // stop().
    virtual void start(ScreensHandler handler) = 0;
    virtual void stop() = 0;
};

} // namespace stayvane
