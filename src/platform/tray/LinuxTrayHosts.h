// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/tray/TrayHostPlatform.h"

#include <QDBusConnection>
#include <memory>
#include <optional>

namespace stayvane {

class StatusNotifierHosts;
class XEmbedTrayManager;

// StatusNotifierItem hosts on the session bus, and XEmbed trays where the program's
// windows are X11 windows (elsewhere an XEmbed tray cannot show them). Reported once both
// are known, then on every change of either.
class LinuxTrayHosts : public TrayHostPlatform
{
public:
    // qtPlatform: the Qt platform plugin the program draws with ("xcb", "wayland", ...).
    LinuxTrayHosts(QDBusConnection sessionBus, const QString& qtPlatform);
    ~LinuxTrayHosts() override;

    bool hasDisplay() const override { return m_hasDisplay; }
    void startWatching(HostsHandler handler) override;
    void stopWatching() override;

private:
    void update();

    bool m_hasDisplay;
    std::unique_ptr<StatusNotifierHosts> m_statusNotifier;
    std::unique_ptr<XEmbedTrayManager> m_xembed;
    HostsHandler m_handler;
    std::optional<bool> m_statusNotifierRegistered;
    std::optional<bool> m_xembedRunning;
    std::optional<TrayHosts> m_reported;
};

} // namespace stayvane
