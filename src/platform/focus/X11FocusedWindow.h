// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/focus/FocusPlatform.h"

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace stayvane {

class X11Connection;

// Follows the window manager's _NET_ACTIVE_WINDOW on the root window and the
// _NET_WM_STATE of that window through property-change events: nothing is polled.
class X11FocusedWindow : public QObject, public FocusPlatform
{
    Q_OBJECT
public:
    // Its own connection to $DISPLAY; without an X server, support() says noDisplay.
    X11FocusedWindow();
    ~X11FocusedWindow() override;

    FocusSupport support() const override;
    void start(FocusedWindowHandler handler) override;
    void stop() override;

private:
    void processEvents();
    void followActiveWindow();
    void watchWindow(unsigned long window, bool on);
    FocusedWindow readActiveWindow();
    void report();

    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    FocusedWindowHandler m_handler;
    unsigned long m_activeWindow = 0;
    unsigned long m_netActiveWindow = 0;
    unsigned long m_netWmState = 0;
    unsigned long m_netWmStateFullscreen = 0;
    unsigned long m_netWmName = 0;
    unsigned long m_utf8String = 0;
};

} // namespace stayvane
