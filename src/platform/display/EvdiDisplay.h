// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/display/DisplayPlatform.h"

#include <QDBusConnection>

namespace stayvane {

// Virtual displays as EVDI kernel connectors: each display is an evdi card to which we
// connect a monitor whose EDID describes the display. The compositor then lights it up
// like any plugged-in screen, on X11 and on Wayland alike. Needs the evdi module loaded
// and an evdi card the user may open.
//
// While a display exists a logind "handle-lid-switch" inhibitor is held, as with the
// RandR displays.
class EvdiDisplay : public DisplayPlatform
{
public:
    explicit EvdiDisplay(QDBusConnection systemBus);

    // Whether the evdi module is loaded and one of its cards can be opened now.
    static bool isUsableHere();

    QString backendName() const override { return QStringLiteral("EVDI"); }
    bool isAvailable() const override { return true; }
    std::unique_ptr<VirtualDisplay> createDisplay(const VirtualDisplayDescriptor& descriptor) override;

private:
    QDBusConnection m_systemBus;
};

} // namespace stayvane
