// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace stayvane {

// The tray hosts running in this session: a StatusNotifierItem host registered with
// org.kde.StatusNotifierWatcher (KDE Plasma, GNOME's AppIndicator extension, swaybar),
// and an XEmbed system tray (the owner of the X11 selection _NET_SYSTEM_TRAY_S<screen>).
struct TrayHosts
{
    bool statusNotifier = false;
    bool xembed = false;

    bool operator==(const TrayHosts&) const = default;
};

// Which tray hosts run, followed as they come and go.
class TrayHostPlatform
{
public:
    using HostsHandler = std::function<void(const TrayHosts&)>;

    virtual ~TrayHostPlatform() = default;

    // False where nothing is drawn anywhere (an offscreen session): no tray host can come,
    // and a window would not be seen either.
    virtual bool hasDisplay() const = 0;
    // Reports the hosts on the main thread once they are known (the bus answers a moment
    // later), then after every change, until stopWatching().
    virtual void startWatching(HostsHandler handler) = 0;
    virtual void stopWatching() = 0;
};

} // namespace stayvane
