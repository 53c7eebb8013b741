// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/focus/X11FocusedWindow.h"

#include "platform/text/PrintableText.h"
#include "platform/x11/XcbConnection.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace stayvane {
namespace {

// Far beyond any state list; a name is cut much shorter when shown, so more is not read.
constexpr uint32_t stateLimitInWords = 4096;
constexpr uint32_t nameLimitInWords = 256;
// Events handled before the event loop gets its turn again: a window that changes its
// properties as fast as the server takes it must not keep everything else waiting.
constexpr int eventsPerBatch = 1024;
constexpr std::chrono::milliseconds readInterval{50};

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeReply>;
using Event = std::unique_ptr<xcb_generic_event_t, FreeReply>;

xcb_get_property_cookie_t askProperty(xcb_connection_t* connection, uint32_t window, uint32_t property,
                                      uint32_t type, uint32_t limitInWords)
{
    return xcb_get_property(connection, 0, window, property, type, 0, limitInWords);
}

// The property's answer; empty when the window is gone or has no such property.
PropertyReply propertyReply(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    PropertyReply reply(xcb_get_property_reply(connection, cookie, &error));
    std::free(error);
    return reply;
}

// A property's items, or nothing when it is not of that type (any type for XCB_ATOM_ANY)
// and format.
template <typename Item> std::vector<Item> items(const PropertyReply& reply, uint32_t type)
{
    if (!reply || reply->format != sizeof(Item) * 8 || (type != XCB_ATOM_ANY && reply->type != type))
        return {};
    const auto* begin = static_cast<const Item*>(xcb_get_property_value(reply.get()));
    return std::vector<Item>(begin, begin + xcb_get_property_value_length(reply.get()) / int(sizeof(Item)));
}

// Names are the window's own: shown in the panel, logged and sent to logind.
QString text(const PropertyReply& reply, uint32_t type)
{
    const std::vector<char> bytes = items<char>(reply, type);
    return printableText(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())), longestName);
}

// The class part of WM_CLASS: "instance\0Class\0".
QString windowClass(const PropertyReply& reply)
{
    const std::vector<char> bytes = items<char>(reply, XCB_ATOM_STRING);
    const QList<QByteArray> parts = QByteArray(bytes.data(), qsizetype(bytes.size())).split('\0');
    return parts.size() >= 2 ? printableText(QString::fromLatin1(parts.at(1)), longestName) : QString();
}

} // namespace

X11FocusedWindow::X11FocusedWindow() : m_connection(XcbConnection::open())
{
    if (!m_connection)
        return;
    static const char* const names[atomCount] = {
        "_NET_ACTIVE_WINDOW", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_NAME",       "_NET_WM_PID",   "UTF8_STRING"};
    m_connection->internAtoms(names, m_atoms);
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection->get()),
                                                   QSocketNotifier::Read);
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
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection->get(), m_connection->rootWindow(), XCB_CW_EVENT_MASK, &mask);
    m_notifier->setEnabled(true);
    followActiveWindow();
    report();
    queueBatch();
}

void X11FocusedWindow::stop()
{
    if (!m_handler)
        return;
    m_handler = nullptr;
    m_notifier->setEnabled(false);
    m_readPause.stop();
    m_activeWindowMoved = m_windowChanged = false;
    watchWindow(m_activeWindow, false);
    m_activeWindow = 0;
    const uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(m_connection->get(), m_connection->rootWindow(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection->get());
}

// The window belongs to another client and may be gone by now: the error comes as an event,
// and is passed over there.
void X11FocusedWindow::watchWindow(uint32_t window, bool on)
{
    if (window == 0)
        return;
    const uint32_t mask =
        on ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(m_connection->get(), window, XCB_CW_EVENT_MASK, &mask);
}

void X11FocusedWindow::followActiveWindow()
{
    xcb_connection_t* connection = m_connection->get();
    // Window managers store a WINDOW; tools such as xprop store the same number as a CARDINAL.
    const std::vector<uint32_t> active =
        items<uint32_t>(propertyReply(connection, askProperty(connection, m_connection->rootWindow(),
                                                              m_atoms[netActiveWindow], XCB_ATOM_ANY, 1)),
                        XCB_ATOM_ANY);
    const uint32_t window = active.empty() ? 0 : active.front();
    if (window == m_activeWindow)
        return;
    watchWindow(m_activeWindow, false);
    m_activeWindow = window;
    watchWindow(m_activeWindow, true);
}

// Every property is asked for at once: one round trip.
FocusedWindow X11FocusedWindow::readActiveWindow()
{
    FocusedWindow focused;
    if (m_activeWindow == 0)
        return focused;
    xcb_connection_t* connection = m_connection->get();
    const auto ask = [&](uint32_t property, uint32_t type, uint32_t limit) {
        return askProperty(connection, m_activeWindow, property, type, limit);
    };
    const auto state = ask(m_atoms[netWmState], XCB_ATOM_ATOM, stateLimitInWords);
    const auto wmClass = ask(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, nameLimitInWords);
    const auto netName = ask(m_atoms[netWmName], m_atoms[utf8String], nameLimitInWords);
    const auto wmName = ask(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, nameLimitInWords);
    const auto pid = ask(m_atoms[netWmPid], XCB_ATOM_CARDINAL, 1);
    const PropertyReply stateReply = propertyReply(connection, state);
    const PropertyReply classReply = propertyReply(connection, wmClass);
    const PropertyReply netNameReply = propertyReply(connection, netName);
    const PropertyReply wmNameReply = propertyReply(connection, wmName);
    const PropertyReply pidReply = propertyReply(connection, pid);
    // A window that is gone answers with errors only.
    if (!stateReply || !classReply)
        return {};
    const std::vector<uint32_t> states = items<uint32_t>(stateReply, XCB_ATOM_ATOM);
    focused.isFullscreen =
        std::find(states.begin(), states.end(), m_atoms[netWmStateFullscreen]) != states.end();
    focused.name = windowClass(classReply);
    if (focused.name.isEmpty())
        focused.name = text(netNameReply, m_atoms[utf8String]);
    if (focused.name.isEmpty())
        focused.name = text(wmNameReply, XCB_ATOM_STRING);
    // Qt names the process on each of our windows.
    const std::vector<uint32_t> processes = items<uint32_t>(pidReply, XCB_ATOM_CARDINAL);
    focused.isOwn = !processes.empty() && processes.front() == static_cast<uint32_t>(::getpid());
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

void X11FocusedWindow::queueBatch()
{
    if (std::exchange(m_batchQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_batchQueued = false;
            if (m_handler)
                processEvents();
        },
        Qt::QueuedConnection);
}

void X11FocusedWindow::take(uint32_t window, uint32_t atom)
{
    if (window == m_connection->rootWindow()) {
        m_activeWindowMoved = m_activeWindowMoved || atom == m_atoms[netActiveWindow];
    } else if (window == m_activeWindow && atom == 0) {
        m_activeWindow = 0;
        m_windowChanged = true;
    } else if (window == m_activeWindow) {
        m_windowChanged = m_windowChanged || atom == m_atoms[netWmState] || atom == XCB_ATOM_WM_CLASS ||
                          atom == m_atoms[netWmName] || atom == XCB_ATOM_WM_NAME;
    }
}

// Events are taken in batches with the event loop's turn in between. The window's
// properties are read only once every event the server has sent is taken, and at most
// every readInterval. Waiting for a reply takes in what the server sent before it: those
// events wait in xcb's queue, which the socket no longer announces, so a read is always
// followed by another batch.
void X11FocusedWindow::processEvents()
{
    xcb_connection_t* connection = m_connection->get();
    int handled = 0;
    for (; m_handler && handled < eventsPerBatch; ++handled) {
        const Event event(xcb_poll_for_event(connection));
        if (!event)
            break;
        // Anything else: errors of requests about windows that went away, other structure events.
        switch (event->response_type & ~0x80) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            take(property->window, property->atom);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            take(reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window, 0);
            break;
        }
    }
    if (!m_handler)
        return;
    if (xcb_connection_has_error(connection)) {
        // The server went away: nothing more will come.
        m_notifier->setEnabled(false);
        return;
    }
    if (handled == eventsPerBatch) {
        queueBatch();
        return;
    }
    if ((m_activeWindowMoved || m_windowChanged) && !m_readPause.isActive()) {
        m_readPause.start();
        if (std::exchange(m_activeWindowMoved, false))
            followActiveWindow();
        m_windowChanged = false;
        report();
        queueBatch();
    }
}

} // namespace stayvane
