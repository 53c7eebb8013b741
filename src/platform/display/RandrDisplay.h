// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/display/DisplayPlatform.h"

#include <QDBusConnection>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace stayvane {

class X11Connection;

// Virtual displays on X11 through RandR 1.5 monitors: the framebuffer grows to the right
// of the screen and a monitor with no output covers the new area, so the desktop lays
// windows and panels out on it as on a connected screen. The monitor's name atom is the
// display identifier.
//
// RandR reports no event when another client deletes a monitor, so while a display exists
// the monitor list is re-read on every RandR screen change and every two seconds; a
// display that disappeared ends with its termination handler.
//
// While a display exists a logind "handle-lid-switch" inhibitor is held as well, so a
// closed lid leaves the machine running as it does with an external screen.
class RandrDisplay : public DisplayPlatform
{
public:
    // Our monitors carry this name; one left behind by a killed process is removed when
    // the backend starts.
    static inline const QString monitorName = QStringLiteral("Stayvane Virtual Display");
    static constexpr int presenceCheckIntervalMs = 2000;

    explicit RandrDisplay(QDBusConnection systemBus);
    ~RandrDisplay() override;

    QString backendName() const override { return QStringLiteral("X11 RandR"); }
    bool isAvailable() const override { return m_available; }
    QString unavailableReason() const override { return m_unavailableReason; }
    std::unique_ptr<VirtualDisplay> createDisplay(const VirtualDisplayDescriptor& descriptor) override;

    class Monitor;

private:
    bool show(Monitor& monitor, const VirtualDisplayMode& mode, bool hiDPI);
    void hide(Monitor& monitor);
    void removeLeftoverMonitor();
    void readEvents();
    void checkMonitorPresence();

    QDBusConnection m_systemBus;
    std::unique_ptr<X11Connection> m_x11;
    bool m_available = false;
    QString m_unavailableReason;
    std::unique_ptr<QSocketNotifier> m_eventNotifier;
    std::unique_ptr<QTimer> m_presenceTimer;
    Monitor* m_current = nullptr;
};

} // namespace stayvane
