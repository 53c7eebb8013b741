// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/focus/X11FocusedWindow.h"

#include "platform/text/PrintableText.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ErrorTrap.h"

#include <QSocketNotifier>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <vector>

namespace stayvane {
namespace {

// Far beyond any state list; a name is cut much shorter when shown, so more is not read.
constexpr long stateLimitInLongs = 4096;
constexpr long nameLimitInLongs = 256;
// Events handled before the event loop gets its turn again: a window that changes its
// properties as fast as the server takes it must not keep everything else waiting.
constexpr int eventsPerBatch = 1024;
constexpr std::chrono::milliseconds readInterval{50};

// A property's items, or nothing when the window has no such property of that type (any
// type for AnyPropertyType) and format.
template <typename Item>
std::vector<Item> readProperty(Display* display, Window window, Atom property, Atom type,
                               long limitInLongs = stateLimitInLongs)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long bytesAfter = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    if (XGetWindowProperty(display, window, property, 0, limitInLongs, False, type, &actualType,
                           &actualFormat, &count, &bytesAfter, &data) == Success &&
        data) {
        // Format 32 items come as longs whatever the platform's word size.
        const int expectedFormat = sizeof(Item) == 1 ? 8 : 32;
        if ((type == AnyPropertyType || actualType == type) && actualFormat == expectedFormat) {
            const auto* begin = reinterpret_cast<const Item*>(data);
            items.assign(begin, begin + count);
        }
        XFree(data);
    }
    return items;
}

// Names are the window's own: shown in the panel, logged and sent to logind.
QString readText(Display* display, Window window, Atom property, Atom type)
{
    const std::vector<char> bytes = readProperty<char>(display, window, property, type, nameLimitInLongs);
    return printableText(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())), longestName);
}

// The class part of WM_CLASS: "instance\0Class\0".
QString readClass(Display* display, Window window)
{
    const std::vector<char> bytes =
        readProperty<char>(display, window, XA_WM_CLASS, XA_STRING, nameLimitInLongs);
    const QList<QByteArray> parts = QByteArray(bytes.data(), qsizetype(bytes.size())).split('\0');
    return parts.size() >= 2 ? printableText(QString::fromLatin1(parts.at(1)), longestName) : QString();
}

} // namespace

X11FocusedWindow::X11FocusedWindow() : m_connection(X11Connection::open())
{
    if (!m_connection)
        return;
    Display* display = m_connection->display();
    m_netActiveWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    m_netWmState = XInternAtom(display, "_NET_WM_STATE", False);
    m_netWmStateFullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    m_netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    m_utf8String = XInternAtom(display, "UTF8_STRING", False);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    m_notifier->setEnabled(false);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11FocusedWindow::processEvents);
    m_readPause.setSingleShot(true);
    m_readPause.setInterval(readInterval);
    connect(&m_readPause, &QTimer::timeout, this, [this] {
        if (m_handler)
            processEvents();
    });
}

X11FocusedWindow::~X11FocusedWindow()
{
    stop();
}

FocusSupport X11FocusedWindow::support() const
{
    return m_connection ? FocusSupport::supported : FocusSupport::noDisplay;
}

void X11FocusedWindow::start(FocusedWindowHandler handler)
{
    if (!m_connection)
        return;
    m_handler = std::move(handler);
    Display* display = m_connection->display();
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    m_notifier->setEnabled(true);
    followActiveWindow();
    report();
    processEvents();
}

void X11FocusedWindow::stop()
{
    if (!m_handler)
        return;
    m_handler = nullptr;
    m_notifier->setEnabled(false);
    m_readPause.stop();
    m_activeWindowMoved = m_windowChanged = false;
    Display* display = m_connection->display();
    watchWindow(m_activeWindow, false);
    m_activeWindow = 0;
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    XFlush(display);
}

void X11FocusedWindow::watchWindow(unsigned long window, bool on)
{
    if (window == 0)
        return;
    // The window belongs to another client and may be gone by now.
    X11ErrorTrap trap(m_connection->display());
    XSelectInput(m_connection->display(), window,
                 on ? PropertyChangeMask | StructureNotifyMask : NoEventMask);
}

void X11FocusedWindow::followActiveWindow()
{
    Display* display = m_connection->display();
    // Window managers store a WINDOW; tools such as xprop store the same number as a CARDINAL.
    const std::vector<long> active =
        readProperty<long>(display, DefaultRootWindow(display), m_netActiveWindow, AnyPropertyType);
    const unsigned long window = active.empty() ? 0 : static_cast<unsigned long>(active.front());
    if (window == m_activeWindow)
        return;
    watchWindow(m_activeWindow, false);
    m_activeWindow = window;
    watchWindow(m_activeWindow, true);
}

FocusedWindow X11FocusedWindow::readActiveWindow()
{
    FocusedWindow focused;
    if (m_activeWindow == 0)
        return focused;
    Display* display = m_connection->display();
    X11ErrorTrap trap(display);
    const std::vector<long> states = readProperty<long>(display, m_activeWindow, m_netWmState, XA_ATOM);
    focused.isFullscreen =
        std::find(states.begin(), states.end(), static_cast<long>(m_netWmStateFullscreen)) != states.end();
    focused.name = readClass(display, m_activeWindow);
    if (focused.name.isEmpty())
        focused.name = readText(display, m_activeWindow, m_netWmName, m_utf8String);
    if (focused.name.isEmpty())
        focused.name = readText(display, m_activeWindow, XA_WM_NAME, XA_STRING);
    if (trap.sync() != 0)
        return {};
    return focused;
}

void X11FocusedWindow::report()
{
    if (!m_handler)
        return;
    // The handler may stop watching; keep it alive for this call.
    const FocusedWindowHandler handler = m_handler;
    handler(readActiveWindow());
}

// Events are taken in batches with the event loop's turn in between. The window's
// properties are read only once every event the server has sent is taken (a read waits for
// the server's answer, taking in meanwhile whatever a flooding window makes it send), and
// at most every readInterval.
void X11FocusedWindow::processEvents()
{
    Display* display = m_connection->display();
    int handled = 0;
    for (; m_handler && handled < eventsPerBatch && XPending(display); ++handled) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify) {
            const XPropertyEvent& property = event.xproperty;
            if (property.window == DefaultRootWindow(display)) {
                m_activeWindowMoved = m_activeWindowMoved || property.atom == m_netActiveWindow;
            } else if (property.window == m_activeWindow) {
                m_windowChanged = m_windowChanged || property.atom == m_netWmState ||
                                  property.atom == XA_WM_CLASS || property.atom == m_netWmName ||
                                  property.atom == XA_WM_NAME;
            }
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == m_activeWindow) {
            m_activeWindow = 0;
            m_windowChanged = true;
        }
    }
    if (!m_handler)
        return;
    // The socket notifier does not announce events the connection has already taken in:
    // read while waiting for a reply, they wait in xcb's queue, which QueuedAlready does not
    // count; QueuedAfterReading moves them into Xlib's.
    if (handled == eventsPerBatch || XEventsQueued(display, QueuedAfterReading) > 0) {
        if (!std::exchange(m_batchQueued, true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_batchQueued = false;
                    processEvents();
                },
                Qt::QueuedConnection);
        return;
    }
    if ((m_activeWindowMoved || m_windowChanged) && !m_readPause.isActive()) {
        m_readPause.start();
        if (std::exchange(m_activeWindowMoved, false))
            followActiveWindow();
        m_windowChanged = false;
        report();
        // Reading may have taken in further events.
        if (XEventsQueued(display, QueuedAfterReading) > 0)
            processEvents();
    }
}

} // namespace stayvane
