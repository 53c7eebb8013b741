// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace stayvane {

class X11Connection;

// Whether an XEmbed system tray runs: the owner of the selection _NET_SYSTEM_TRAY_S<n> of
// the default screen. A tray that starts announces itself with a MANAGER client message
// on the root window; one that ends destroys the window that owned the selection. Both
// arrive as events on a connection of our own: nothing is polled.
class XEmbedTrayManager : public QObject
{
    Q_OBJECT
public:
    // Without an X server there is never a tray.
    XEmbedTrayManager();
    ~XEmbedTrayManager() override;

    // Reports at once, then after every change.
    void start(std::function<void(bool running)> changed);
    void stop();

private:
    void processEvents();
    void followOwner();

    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(bool)> m_changed;
    unsigned long m_selection = 0;
    unsigned long m_manager = 0;
    unsigned long m_owner = 0;
};

} // namespace stayvane
