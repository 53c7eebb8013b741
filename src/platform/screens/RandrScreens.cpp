// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screens/RandrScreens.h"

#include "platform/display/Edid.h"
#include "platform/text/PrintableText.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ErrorTrap.h"

#include <QSocketNotifier>
#include <QTimer>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace stayvane {
namespace {

constexpr long edidLimitInWords = 64; // two 128-byte blocks; the name is in the first

QString atomName(Display* display, Atom atom)
{
    char* name = atom ? XGetAtomName(display, atom) : nullptr;
    const QString text = name ? printableText(QString::fromUtf8(name), longestName) : QString();
    if (name)
        XFree(name);
    return text;
}

QByteArray outputEdid(Display* display, RROutput output, Atom edidAtom)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XRRGetOutputProperty(display, output, edidAtom, 0, edidLimitInWords, False, False, AnyPropertyType,
                             &type, &format, &count, &after, &data) != Success)
        return {};
    QByteArray edid;
    if (data && format == 8)
        edid = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count));
    if (data)
        XFree(data);
    return edid;
}

} // namespace

RandrScreens::RandrScreens() = default;

RandrScreens::~RandrScreens()
{
    stop();
}

void RandrScreens::start(ScreensHandler handler)
{
    m_handler = std::move(handler);
    m_x11 = X11Connection::open();
    if (!m_x11) {
        m_handler({});
        return;
    }
    Display* display = m_x11->display();
    XRRSelectInput(display, DefaultRootWindow(display),
                   RRScreenChangeNotifyMask | RROutputChangeNotifyMask | RRCrtcChangeNotifyMask |
                       RROutputPropertyNotifyMask);
    XFlush(display);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { readEvents(); });
    m_handler(readScreens());
    readQueuedEvents();
}

void RandrScreens::stop()
{
    m_handler = nullptr;
    m_notifier.reset();
    m_x11.reset();
}

// One burst of events (a dock changes outputs, CRTCs and the screen at once) is one report.
void RandrScreens::readEvents()
{
    Display* display = m_x11->display();
    bool changed = false;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        XRRUpdateConfiguration(&event);
        changed = true;
    }
    if (changed && m_handler) {
        m_handler(readScreens());
        readQueuedEvents();
    }
}

// Reading the screens waits for replies, taking in the events sent before them: those wait
// in Xlib's queue, which the socket no longer announces.
void RandrScreens::readQueuedEvents()
{
    if (m_handler && XEventsQueued(m_x11->display(), QueuedAlready) > 0)
        QTimer::singleShot(0, m_notifier.get(), [this] { readEvents(); });
}

std::vector<ConnectedScreen> RandrScreens::readScreens() const
{
    Display* display = m_x11->display();
    const Window root = DefaultRootWindow(display);
    const Atom edidAtom = XInternAtom(display, RR_PROPERTY_RANDR_EDID, False);
    X11ErrorTrap trap(display);
    std::vector<ConnectedScreen> screens;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    for (int i = 0; i < count; ++i) {
        ConnectedScreen screen;
        screen.monitorName = atomName(display, monitors[i].name);
        if (monitors[i].noutput > 0 && resources) {
            const RROutput output = monitors[i].outputs[0];
            if (XRROutputInfo* info = XRRGetOutputInfo(display, resources, output)) {
                screen.connector = printableText(QString::fromUtf8(info->name, info->nameLen), longestName);
                XRRFreeOutputInfo(info);
            }
            if (const auto identity = readEdidIdentity(outputEdid(display, output, edidAtom))) {
                screen.edidName = identity->name;
                screen.vendorID = identity->vendorID;
                screen.productID = identity->productID;
            }
        }
        screens.push_back(screen);
    }
    if (resources)
        XRRFreeScreenResources(resources);
    if (monitors)
        XRRFreeMonitors(monitors);
    trap.sync();
    return screens;
}

} // namespace stayvane
