// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/XEmbedTrayManager.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ErrorTrap.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <X11/Xlib.h>

namespace stayvane {

XEmbedTrayManager::XEmbedTrayManager() : m_connection(X11Connection::open())
{
    if (!m_connection)
        return;
    Display* display = m_connection->display();
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
    m_selection = XInternAtom(display, selection.constData(), False);
    m_manager = XInternAtom(display, "MANAGER", False);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    m_notifier->setEnabled(false);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &XEmbedTrayManager::processEvents);
}

XEmbedTrayManager::~XEmbedTrayManager()
{
    stop();
}

void XEmbedTrayManager::start(std::function<void(bool running)> changed)
{
    m_changed = std::move(changed);
    if (!m_connection) {
        m_changed(false);
        return;
    }
    Display* display = m_connection->display();
    XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask);
    m_notifier->setEnabled(true);
    m_owner = 0;
    followOwner();
    m_changed(m_owner != 0);
    processEvents();
}

void XEmbedTrayManager::stop()
{
    if (!m_changed)
        return;
    m_changed = nullptr;
    if (!m_connection)
        return;
    m_notifier->setEnabled(false);
    Display* display = m_connection->display();
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    if (m_owner) {
        X11ErrorTrap trap(display);
        XSelectInput(display, m_owner, NoEventMask);
        trap.sync();
    }
    m_owner = 0;
    XFlush(display);
}

// The owner is read and watched with the server grabbed, so that it cannot go away in
// between unseen.
void XEmbedTrayManager::followOwner()
{
    Display* display = m_connection->display();
    XGrabServer(display);
    const Window owner = XGetSelectionOwner(display, m_selection);
    if (owner != None && owner != m_owner) {
        X11ErrorTrap trap(display);
        XSelectInput(display, owner, StructureNotifyMask);
        trap.sync();
    }
    XUngrabServer(display);
    XFlush(display);
    m_owner = owner;
}

void XEmbedTrayManager::processEvents()
{
    Display* display = m_connection->display();
    while (m_changed && XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        const bool announced = event.type == ClientMessage && event.xclient.message_type == m_manager &&
                               static_cast<unsigned long>(event.xclient.data.l[1]) == m_selection;
        const bool ended = event.type == DestroyNotify && event.xdestroywindow.window == m_owner && m_owner;
        if (!announced && !ended)
            continue;
        const bool wasRunning = m_owner != 0;
        if (ended)
            m_owner = 0;
        followOwner();
        if ((m_owner != 0) != wasRunning || announced)
            m_changed(m_owner != 0);
    }
}

} // namespace stayvane
