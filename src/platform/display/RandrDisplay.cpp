// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/RandrDisplay.h"

#include "platform/display/LidSwitchHold.h"
#include "platform/log/Logger.h"
#include "platform/session/SessionType.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ErrorTrap.h"

#include <QSocketNotifier>
#include <QTimer>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <algorithm>
#include <cmath>
#include <optional>

namespace stayvane {
namespace {

// Enlarges the X screen, lays a monitor over the new strip and takes both away again.
// createDisplay hands out a hidden Monitor; its applySettings calls back into show, and hide
// undoes that before new settings or on destruction. The caller owns the Monitor while m_current
// only points at it, so the backend must outlive it. show stores the screen size before and after
// its change in the Monitor, which is what lets hide put the old one back. The notifier and the
// timer both drain Xlib's queue first and then check that the monitor still exists.
struct Framebuffer
{
    int width = 0;
    int height = 0;
    int widthMillimeters = 0;
    int heightMillimeters = 0;
};

// In screen pixels, so x + width is the first column to the right of the monitor.
struct MonitorArea
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Xlib's cached screen size is only updated by the events we read, so take the size from
// the server and keep the cached density for the millimetres.
Framebuffer currentFramebuffer(Display* display)
{
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth);
    const int screen = DefaultScreen(display);
    // Keeps the density: 508 mm for a cached 1920 pixels becomes 1016 mm for 3840. Without a
    // cached pixel size it assumes 96 dpi, where 1920 pixels give 1920 * 254 / 960 = 508 mm.
    // Neither way goes below 1 mm.
    const auto scale = [](int millimeters, int pixels, unsigned newPixels) {
        return pixels > 0
                   ? std::max(1, static_cast<int>(std::lround(double(millimeters) * newPixels / pixels)))
                   : std::max(1, static_cast<int>(newPixels * 254 / 960)); // 96 dpi
    };
    return {static_cast<int>(width), static_cast<int>(height),
            scale(DisplayWidthMM(display, screen), DisplayWidth(display, screen), width),
            scale(DisplayHeightMM(display, screen), DisplayHeight(display, screen), height)};
}

// Keeps the density of each axis while the pixel size changes. The width and height of from are
// divisors and must not be zero. Growing 1920x1080 at 508x286 mm to 4480x1440 gives 1185x381 mm.
Framebuffer scaled(const Framebuffer& from, int width, int height)
{
    return {
        width, height,
        std::max(1, static_cast<int>(std::lround(double(from.widthMillimeters) * width / from.width))),
        std::max(1, static_cast<int>(std::lround(double(from.heightMillimeters) * height / from.height)))};
}

void setFramebuffer(Display* display, const Framebuffer& size)
{
    XRRSetScreenSize(display, DefaultRootWindow(display), size.width, size.height, size.widthMillimeters,
                     size.heightMillimeters);
}

// The areas of all monitors, ours (named `name`) apart from the others.
struct MonitorList
{
    // Tells a failed query from one that worked but lacks the named monitor. Both leave named
    // empty, yet only the second proves that the monitor is gone.
    bool readable = false;
    std::optional<MonitorArea> named;
    std::vector<MonitorArea> others;
};

MonitorList readMonitors(Display* display, Atom name)
{
    MonitorList list;
    X11ErrorTrap trap(display);
    int count = 0;
    // False asks for inactive monitors as well as active ones.
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), False, &count);
    list.readable = trap.sync() == 0;
    for (int i = 0; i < count; ++i) {
        const MonitorArea area{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
        if (name != 0 && monitors[i].name == name)
            list.named = area;
        else
            list.others.push_back(area);
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    return list;
}

} // namespace

// A virtual display handed out by RandrDisplay: created hidden, shown by applySettings,
// removed when destroyed.
class RandrDisplay::Monitor : public VirtualDisplay
{
public:
    Monitor(RandrDisplay& owner, VirtualDisplayDescriptor descriptor, Atom name)
        : owner(owner), descriptor(std::move(descriptor)), name(name)
    {}
    // A terminated monitor still counts as shown, so hide runs for it too. Clearing m_current
    // afterwards makes room for the next createDisplay.
    ~Monitor() override
    {
        if (shown)
            owner.hide(*this);
        owner.m_current = nullptr;
    }

    // Takes the first mode only and checks it before touching the screen, so a mode refused here
    // leaves the present monitor standing. A shown monitor is hidden first so that show measures
    // the screen without it: going from 1920 to 2560 wide beside a 1920 screen needs 4480 pixels,
    // not 6400. If show then fails, the display stays hidden.
    bool applySettings(const VirtualDisplaySettings& settings) override
    {
        if (settings.modes.empty())
            return false;
        const VirtualDisplayMode& mode = settings.modes.front();
        if (mode.width == 0 || mode.height == 0 || mode.width > descriptor.maxPixelsWide ||
            mode.height > descriptor.maxPixelsHigh)
            return false;
        if (shown)
            owner.hide(*this);
        return owner.show(*this, mode, settings.hiDPI);
    }

    uint32_t displayID() const override { return static_cast<uint32_t>(name); }

    RandrDisplay& owner;
    const VirtualDisplayDescriptor descriptor;
    const Atom name;
    bool shown = false;
    bool terminated = false;
    double refreshRate = 0;
    Framebuffer framebufferBefore;
    Framebuffer framebufferGrown;
    LidSwitchLock::Hold lidSwitch;
};

// An early return leaves m_available false and a reason set; createDisplay then answers null
// before it uses m_x11, which may be empty.
RandrDisplay::RandrDisplay(QDBusConnection systemBus) : m_systemBus(std::move(systemBus))
{
    if ((currentSessionType() == SessionType::wayland)) {
        // Wayland has no RandR monitors; GNOME's and evdi's backends are chosen before this one.
        m_unavailableReason = QStringLiteral("no virtual display can be made on this Wayland desktop yet "
                                             "(GNOME Shell or the evdi kernel module can make one)");
        return;
    }
    m_x11 = X11Connection::open();
    if (!m_x11) {
        m_unavailableReason = QStringLiteral("there is no X display");
        return;
    }
    Display* display = m_x11->display();
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // The monitor requests used here came with RandR 1.5: a server with 1.4 is turned down, 1.5
    // and 2.0 pass.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major < 1 || (major == 1 && minor < 5)) {
        Logger::shared().debug(
            QStringLiteral("RandR 1.5 is not available: virtual displays are unavailable"));
        m_unavailableReason = QStringLiteral("the X server lacks RandR 1.5");
        return;
    }
    m_available = true;

    XRRSelectInput(display, DefaultRootWindow(display), RRScreenChangeNotifyMask);
    // Xlib buffers requests, and the notifier wakes only for incoming data, so the event selection
    // is pushed out now.
    XFlush(display);
    m_eventNotifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    // The notifier is also the context object of its connection, so the lambda cannot run with a
    // stale this once the notifier is gone.
    QObject::connect(m_eventNotifier.get(), &QSocketNotifier::activated, m_eventNotifier.get(), [this] {
        readEvents();
        checkMonitorPresence();
    });
    // Started by show and stopped by hide or a termination, so nothing is polled while no monitor
    // is shown.
    m_presenceTimer = std::make_unique<QTimer>();
    m_presenceTimer->setInterval(presenceCheckIntervalMs);
    QObject::connect(m_presenceTimer.get(), &QTimer::timeout, m_presenceTimer.get(), [this] {
        readEvents();
        checkMonitorPresence();
    });

    removeLeftoverMonitor();
}

// Members are destroyed in reverse order of declaration, the timer and the notifier before m_x11,
// so the notifier does not outlive the socket it watches. The destructor is defined here because
// the header only forward-declares their types.
RandrDisplay::~RandrDisplay() = default;

// Changes nothing on the screen yet; it only checks that the largest size the descriptor allows
// would fit. show checks again with the real mode, since the screen may have been resized in
// between.
std::unique_ptr<VirtualDisplay> RandrDisplay::createDisplay(const VirtualDisplayDescriptor& descriptor)
{
    // Monitors are found by name, so there is room for one of ours at a time.
    if (!m_available || m_current || descriptor.name.isEmpty() || descriptor.maxPixelsWide == 0 ||
        descriptor.maxPixelsHigh == 0)
        return nullptr;
    Display* display = m_x11->display();
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    XRRGetScreenSizeRange(display, DefaultRootWindow(display), &minWidth, &minHeight, &maxWidth, &maxHeight);
    const Framebuffer framebuffer = currentFramebuffer(display);
    // Widths add up because the monitor goes beside the screen, while the heights only have to fit
    // one by one. A 1920 screen and a 7680 maximum need 9600, too much for a limit of 8192. The
    // 64-bit sum cannot wrap.
    if (qint64(framebuffer.width) + descriptor.maxPixelsWide > maxWidth ||
        descriptor.maxPixelsHigh > uint32_t(maxHeight)) {
        Logger::shared().debug(
            QStringLiteral("No room for a %1x%2 virtual display: the screen is %3x%4 of at most %5x%6")
                .arg(descriptor.maxPixelsWide)
                .arg(descriptor.maxPixelsHigh)
                .arg(framebuffer.width)
                .arg(framebuffer.height)
                .arg(maxWidth)
                .arg(maxHeight));
        return nullptr;
    }
    // False creates the atom if the name is new to the server.
    const Atom name = XInternAtom(display, descriptor.name.toUtf8().constData(), False);
    if (name == 0)
        return nullptr;
    auto monitor = std::make_unique<Monitor>(*this, descriptor, name);
    m_current = monitor.get();
    return monitor;
}

bool RandrDisplay::show(Monitor& monitor, const VirtualDisplayMode& mode, bool hiDPI)
{
    Display* display = m_x11->display();
    const Window root = DefaultRootWindow(display);
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    XRRGetScreenSizeRange(display, root, &minWidth, &minHeight, &maxWidth, &maxHeight);
    const Framebuffer before = currentFramebuffer(display);
    const qint64 width = qint64(before.width) + mode.width;
    const qint64 height = std::max<qint64>(before.height, mode.height);
    if (width > maxWidth || height > maxHeight)
        return false;
    const Framebuffer grown = scaled(before, int(width), int(height));

    // A high-density display reports half the physical size for the same pixels.
    const int divisor = hiDPI ? 2 : 1;
    const int widthMillimeters = std::max(1, int(monitor.descriptor.widthMillimeters) / divisor);
    const int heightMillimeters = std::max(1, int(monitor.descriptor.heightMillimeters) / divisor);
    X11ErrorTrap trap(display);
    setFramebuffer(display, grown);
    XRRMonitorInfo* info = XRRAllocateMonitor(display, 0);
    info->name = monitor.name;
    info->primary = False;
    info->automatic = False;
    info->x = before.width;
    info->y = 0;
    info->width = int(mode.width);
    info->height = int(mode.height);
    info->mwidth = widthMillimeters;
    info->mheight = heightMillimeters;
    XRRSetMonitor(display, root, info);
    XRRFreeMonitors(info);
    if (const int error = trap.sync(); error != 0) {
        Logger::shared().debug(QStringLiteral("RandR refused the virtual monitor: X error %1").arg(error));
        XRRDeleteMonitor(display, root, monitor.name);
        if (currentFramebuffer(display).width == grown.width)
            setFramebuffer(display, before);
        trap.sync();
        return false;
    }

    monitor.shown = true;
    monitor.terminated = false;
    monitor.refreshRate = mode.refreshRate;
    monitor.framebufferBefore = before;
    monitor.framebufferGrown = grown;
    Logger::shared().debug(
        QStringLiteral("RandR monitor \"%1\" %2x%3+%4+0, %5x%6 mm, %7 Hz (not carried by RandR)")
            .arg(monitor.descriptor.name)
            .arg(mode.width)
            .arg(mode.height)
            .arg(before.width)
            .arg(widthMillimeters)
            .arg(heightMillimeters)
            .arg(mode.refreshRate));

    holdLidSwitch(monitor.lidSwitch, m_systemBus);
    m_presenceTimer->start();
    return true;
}

void RandrDisplay::hide(Monitor& monitor)
{
    Display* display = m_x11->display();
    const Window root = DefaultRootWindow(display);
    m_presenceTimer->stop();
    monitor.lidSwitch.release();
    {
        X11ErrorTrap trap(display);
        if (!monitor.terminated)
            XRRDeleteMonitor(display, root, monitor.name);
        // Give the area back unless someone has resized the screen since.
        const Framebuffer now = currentFramebuffer(display);
        if (now.width == monitor.framebufferGrown.width && now.height == monitor.framebufferGrown.height)
            setFramebuffer(display, monitor.framebufferBefore);
        if (const int error = trap.sync(); error != 0)
            Logger::shared().debug(QStringLiteral("Removing the virtual monitor: X error %1").arg(error));
    }
    monitor.shown = false;
    // The sync read the screen-change events our own change caused; with the socket now
    // empty the notifier will not fire for them, so they would pile up in Xlib's queue.
    readEvents();
}

void RandrDisplay::removeLeftoverMonitor()
{
    Display* display = m_x11->display();
    // True only looks the name up. If the server has no such atom, no monitor can carry the name
    // and the list need not be read.
    const Atom name = XInternAtom(display, monitorName.toUtf8().constData(), True);
    if (name == 0)
        return;
    const MonitorList monitors = readMonitors(display, name);
    if (!monitors.named)
        return;
    const MonitorArea leftover = *monitors.named;
    X11ErrorTrap trap(display);
    XRRDeleteMonitor(display, DefaultRootWindow(display), name);
    // The leftover sat on an area added to the right of the screen: give it back when
    // nothing else uses it.
    int rightEdge = 0;
    int bottomEdge = 0;
    for (const MonitorArea& other : monitors.others) {
        rightEdge = std::max(rightEdge, other.x + other.width);
        bottomEdge = std::max(bottomEdge, other.y + other.height);
    }
    const Framebuffer now = currentFramebuffer(display);
    // Shrinks only if another monitor exists, the leftover lies wholly to the right of all others
    // and it reaches exactly to the screen's edge.
    if (rightEdge > 0 && leftover.x >= rightEdge && leftover.x + leftover.width == now.width) {
        // The height shrinks only if the leftover was as tall as the screen. With 1920x1080 beside
        // a leftover 2560x1440, the 4480x1440 screen goes back to 1920x1080; a leftover 1080 high
        // would leave the height at 1440.
        const int height = leftover.height == now.height && bottomEdge > 0 ? bottomEdge : now.height;
        setFramebuffer(display, scaled(now, rightEdge, height));
    }
    trap.sync();
    Logger::shared().info(QStringLiteral("Removed virtual display left over from an earlier run"));
}

void RandrDisplay::readEvents()
{
    Display* display = m_x11->display();
    // XPending also reads what waits on the socket. XRRUpdateConfiguration then refreshes the
    // cached screen size from which currentFramebuffer takes its density.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        XRRUpdateConfiguration(&event);
    }
}

void RandrDisplay::checkMonitorPresence()
{
    if (!m_current || !m_current->shown || m_current->terminated)
        return;
    const MonitorList monitors = readMonitors(m_x11->display(), m_current->name);
    // An unreadable list proves nothing, so the display lives on until a later check.
    if (!monitors.readable || monitors.named)
        return;
    // Set before the handler runs, so that a check reached from inside it does not report the same
    // loss twice.
    m_current->terminated = true;
    m_presenceTimer->stop();
    // The handler may drop the display; keep our own copy of it while it runs.
    const auto handler = m_current->descriptor.terminationHandler;
    // m_current must not be used after this call: destroying the display in the handler sets it to
    // null.
    if (handler)
        handler();
}

} // namespace stayvane
