// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/display/DisplayPlatform.h"

#include <QDBusConnection>
#include <memory>

class QDBusServiceWatcher;

namespace stayvane {

// Virtual displays on GNOME Wayland through mutter's screen casts: a virtual stream
// (org.gnome.Mutter.ScreenCast RecordVirtual) makes mutter add a monitor of the size its
// PipeWire consumer asks for, right of the screen, for as long as the stream runs. No
// permission prompt and no kernel module are involved.
//
// Making one takes a few D-Bus round trips and a PipeWire negotiation, so a display is
// pending after applySettings until the monitor is there. Its identifier is the PipeWire
// node of the stream.
class MutterScreenCastDisplay : public DisplayPlatform
{
public:
    static inline const QString serviceName = QStringLiteral("org.gnome.Mutter.ScreenCast");

    MutterScreenCastDisplay(QDBusConnection sessionBus, QDBusConnection systemBus);
    ~MutterScreenCastDisplay() override;

    // Whether this is a Wayland session in which mutter offers screen casts.
    static bool isUsableHere(const QDBusConnection& sessionBus);

    QString backendName() const override { return QStringLiteral("GNOME ScreenCast"); }
    bool isAvailable() const override { return m_available; }
    QString unavailableReason() const override;
    void setAvailabilityHandler(std::function<void()> handler) override;
    std::unique_ptr<VirtualDisplay> createDisplay(const VirtualDisplayDescriptor& descriptor) override;

private:
    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    std::unique_ptr<QDBusServiceWatcher> m_serviceWatcher;
    bool m_available = false;
    std::function<void()> m_availabilityHandler;
};

} // namespace stayvane
