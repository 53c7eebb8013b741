// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace stayvane {

// One mode of a virtual display: size in pixels and refresh rate in hertz.
struct VirtualDisplayMode
{
    uint32_t width = 0;
    uint32_t height = 0;
    double refreshRate = 0;
};

// What a virtual display is made from: its identity, the largest size it will be given,
// its physical size, and what to call when the display ends without its owner dropping it.
struct VirtualDisplayDescriptor
{
    QString name;
    uint32_t maxPixelsWide = 0;
    uint32_t maxPixelsHigh = 0;
    uint32_t widthMillimeters = 0;
    uint32_t heightMillimeters = 0;
    uint32_t serialNum = 0;
    uint32_t productID = 0;
    uint32_t vendorID = 0;
    // Called on the main thread, at most once, when a display that was pending after
    // applySettings is shown (see VirtualDisplay::isPending).
    std::function<void()> readyHandler;
    // Called on the main thread, at most once, when the display ends without its owner
    // dropping it; for a pending display, also when the system gives up making it.
    std::function<void()> terminationHandler;
};

struct VirtualDisplaySettings
{
    bool hiDPI = false;
    std::vector<VirtualDisplayMode> modes;
};

// A virtual display; it exists on the system exactly as long as this object.
class VirtualDisplay
{
public:
    virtual ~VirtualDisplay() = default;
    // Shows the display with the first mode; false when the system refuses it.
    virtual bool applySettings(const VirtualDisplaySettings& settings) = 0;
    // Whether the system is still making the display after applySettings accepted it: it
    // is shown when the descriptor's readyHandler runs, or ends through its
    // terminationHandler.
    virtual bool isPending() const { return false; }
    // The system's identifier of the display, non-zero once it is shown.
    virtual uint32_t displayID() const = 0;
    // The desktop's own name of the display once it is shown, as its display settings list
    // it ("Meta-1"); empty where the desktop names it by the identifier alone.
    virtual QString systemName() const { return {}; }
};

// Virtual displays. The platform object outlives every display it made.
class DisplayPlatform
{
public:
    virtual ~DisplayPlatform() = default;
    // The backend's name for people to read ("RandR", "EVDI", ...).
    virtual QString backendName() const = 0;
    // Whether virtual displays can be made in this session at all.
    virtual bool isAvailable() const = 0;
    // Why not, for people to read; empty while available.
    virtual QString unavailableReason() const
    {
        return isAvailable() ? QString() : QStringLiteral("no virtual display backend works in this session");
    }
    // Called on the main thread whenever isAvailable or unavailableReason may have changed;
    // replaces the previous handler. Where they never change, nothing is called.
    virtual void setAvailabilityHandler(std::function<void()> handler) { (void)handler; }
    // Null when the system refuses the descriptor.
    virtual std::unique_ptr<VirtualDisplay> createDisplay(const VirtualDisplayDescriptor& descriptor) = 0;
};

} // namespace stayvane
