// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/LinuxTrayHosts.h"

#include "platform/tray/StatusNotifierHosts.h"
#include "platform/tray/XEmbedTrayManager.h"

namespace stayvane {

LinuxTrayHosts::LinuxTrayHosts(QDBusConnection sessionBus, const QString& qtPlatform)
    : m_hasDisplay(qtPlatform == QLatin1String("xcb") || qtPlatform.startsWith(QLatin1String("wayland"))),
      m_statusNotifier(std::make_unique<StatusNotifierHosts>(std::move(sessionBus)))
{
    if (qtPlatform == QLatin1String("xcb"))
        m_xembed = std::make_unique<XEmbedTrayManager>();
}

LinuxTrayHosts::~LinuxTrayHosts()
{
    stopWatching();
}

void LinuxTrayHosts::startWatching(HostsHandler handler)
{
    stopWatching();
    m_handler = std::move(handler);
    m_statusNotifier->start([this](bool registered) {
        m_statusNotifierRegistered = registered;
        update();
    });
    if (m_xembed) {
        m_xembed->start([this](bool running) {
            m_xembedRunning = running;
            update();
        });
    } else {
        m_xembedRunning = false;
        update();
    }
}

void LinuxTrayHosts::stopWatching()
{
    m_handler = nullptr;
    m_statusNotifier->stop();
    if (m_xembed)
        m_xembed->stop();
    m_statusNotifierRegistered.reset();
    m_xembedRunning.reset();
    m_reported.reset();
}

void LinuxTrayHosts::update()
{
    if (!m_handler || !m_statusNotifierRegistered || !m_xembedRunning)
        return;
    const TrayHosts hosts{*m_statusNotifierRegistered, *m_xembedRunning};
    if (m_reported == hosts)
        return;
    m_reported = hosts;
    // The handler may stop watching; keep it alive for this call.
    const HostsHandler handler = m_handler;
    handler(hosts);
}

} // namespace stayvane
