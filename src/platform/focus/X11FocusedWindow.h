// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/focus/FocusPlatform.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace stayvane {

class XcbConnection;

// Follows the window manager's _NET_ACTIVE_WINDOW on the root window and the
// _NET_WM_STATE of that window through property-change events: nothing is polled. A window
// flooding the server with changes is read a few times a second at most, and never keeps
// the event loop waiting.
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
    void queueBatch();
    // A property of `window` changed (atom), or the window was destroyed (atom 0).
    void take(uint32_t window, uint32_t atom);
    void followActiveWindow();
    void watchWindow(uint32_t window, bool on);
    FocusedWindow readActiveWindow();
    void report();

    std::unique_ptr<XcbConnection> m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    FocusedWindowHandler m_handler;
    uint32_t m_activeWindow = 0;
    // Seen in events, read once the events are all taken.
    bool m_activeWindowMoved = false;
    bool m_windowChanged = false;
    bool m_batchQueued = false;
    QTimer m_readPause;
    enum Atom
    {
        netActiveWindow,
        netWmState,
        netWmStateFullscreen,
        netWmName,
        netWmPid,
        utf8String,
        atomCount
    };
    uint32_t m_atoms[atomCount] = {};
};

} // namespace stayvane
