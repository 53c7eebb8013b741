// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/display/DisplayPlatform.h"
#include "platform/display/KWinScreencast.h"

#include <QDBusConnection>

namespace stayvane {

// Virtual displays on KDE Plasma Wayland through KWin's screencast interface: a
// virtual-output stream makes KWin add an output of the asked size for as long as the
// stream is open, drained on PipeWire like mutter's. No permission prompt is involved, but
// KWin admits only programs whose desktop file asks for the interface. Whether it is
// offered is known a moment after construction; a refusal KWin gives for an output is kept
// as the reason none can be had (see KWinScreencast).
class KWinScreencastDisplay : public DisplayPlatform
{
public:
    // socketName: the Wayland display; empty for $WAYLAND_DISPLAY.
    explicit KWinScreencastDisplay(QDBusConnection systemBus, const QString& socketName = QString());

    // Whether this is a Wayland session of KDE Plasma, whose compositor is KWin.
    static bool isUsableHere();

    QString backendName() const override { return QStringLiteral("KWin Screencast"); }
    // Also while KWin has not listed its interfaces yet: a display asked for then is pending
    // until it has.
    bool isAvailable() const override;
    QString unavailableReason() const override;
    void setAvailabilityHandler(std::function<void()> handler) override;
    std::unique_ptr<VirtualDisplay> createDisplay(const VirtualDisplayDescriptor& descriptor) override;

private:
    QDBusConnection m_systemBus;
    KWinScreencast m_screencast;
    QMetaObject::Connection m_availabilityConnection;
};

} // namespace stayvane
