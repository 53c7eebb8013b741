// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/StreamedVirtualDisplay.h"

#include "platform/dbus/DBusCall.h"
#include "platform/display/LidSwitchHold.h"
#include "platform/display/PipeWireVideoDrain.h"
#include "platform/log/Logger.h"
#include "platform/session/WindowSystem.h"

#include <limits>

namespace stayvane {
namespace {

// Qt's Wayland client can crash when an output goes away while it is still announcing one
// (a display removed right after it was made): where this process draws through it (a
// session without XWayland), a display lives this long before it goes. Drawn through
// XWayland, the process has no Wayland outputs to announce.
constexpr qint64 minimumLifeMs = 1500;

} // namespace

StreamedVirtualDisplay::StreamedVirtualDisplay(QString kind, QString lateReason, QDBusConnection systemBus,
                                               VirtualDisplayDescriptor descriptor)
    : m_kind(std::move(kind)), m_systemBus(std::move(systemBus)), m_descriptor(std::move(descriptor))
{
    m_appearanceTimeout.setSingleShot(true);
    m_appearanceTimeout.setInterval(dbus::desktopServiceTimeoutMs);
    connect(&m_appearanceTimeout, &QTimer::timeout, this, [this, why = std::move(lateReason)] { end(why); });
}

StreamedVirtualDisplay::~StreamedVirtualDisplay() = default;

bool StreamedVirtualDisplay::start(const VirtualDisplaySettings& settings)
{
    if (m_started || settings.modes.empty())
        return false;
    const VirtualDisplayMode& mode = settings.modes.front();
    // The compositors take sizes as signed integers.
    constexpr uint32_t largest = std::numeric_limits<int32_t>::max();
    if (mode.width == 0 || mode.height == 0 || mode.width > m_descriptor.maxPixelsWide ||
        mode.height > m_descriptor.maxPixelsHigh || mode.width > largest || mode.height > largest)
        return false;
    m_mode = mode;
    m_hiDPI = settings.hiDPI;
    m_started = true;
    m_life.start();
    m_appearanceTimeout.start();
    return true;
}

bool StreamedVirtualDisplay::drain(uint32_t nodeId, std::function<void()> streaming)
{
    if (m_ended || m_drain)
        return false;
    m_nodeId = nodeId;
    PipeWireVideoDrain::Handlers handlers;
    handlers.streaming = std::move(streaming);
    handlers.ended = [this](const QString& why) { end(why); };
    m_drain = std::make_unique<PipeWireVideoDrain>(
        PipeWireVideoDrain::Format{m_mode.width, m_mode.height, m_mode.refreshRate}, std::move(handlers));
    if (const QString failure = m_drain->connectToNode(nodeId); !failure.isEmpty()) {
        end(failure);
        return false;
    }
    return true;
}

void StreamedVirtualDisplay::show()
{
    if (m_ended || m_shown)
        return;
    m_shown = true;
    m_appearanceTimeout.stop();
    const QString name = systemName();
    Logger::shared().debug(QStringLiteral("%1%2 (%3x%4) streams on PipeWire node %5")
                               .arg(m_kind, name.isEmpty() ? QString() : QLatin1Char(' ') + name)
                               .arg(m_mode.width)
                               .arg(m_mode.height)
                               .arg(m_nodeId));
    holdLidSwitch(m_lidSwitch, m_systemBus);
    if (m_descriptor.readyHandler)
        m_descriptor.readyHandler();
}

void StreamedVirtualDisplay::end(const QString& why)
{
    if (m_ended || !m_started)
        return;
    m_ended = true;
    m_appearanceTimeout.stop();
    m_lidSwitch.release();
    m_drain.reset();
    Logger::shared().info(m_kind + QStringLiteral(" ended: ") + why);
    closeStream();
    if (m_descriptor.terminationHandler)
        m_descriptor.terminationHandler();
}

void StreamedVirtualDisplay::stopDraining()
{
    m_drain.reset();
}

int StreamedVirtualDisplay::remainingLifeMs() const
{
    if (!drawsThroughQtWaylandClient())
        return 0;
    return int(std::max<qint64>(minimumLifeMs - m_life.elapsed(), 0));
}

} // namespace stayvane
