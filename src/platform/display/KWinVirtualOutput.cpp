// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/KWinVirtualOutput.h"

#include "platform/dbus/DBusCall.h"
#include "platform/display/LidSwitchHold.h"
#include "platform/display/PipeWireVideoDrain.h"
#include "platform/log/Logger.h"
#include "platform/session/WindowSystem.h"

#include <limits>

namespace stayvane {
namespace {

constexpr double hiDPIScale = 2;

} // namespace

KWinVirtualOutput::KWinVirtualOutput(KWinScreencast& screencast, QDBusConnection systemBus,
                                     VirtualDisplayDescriptor descriptor)
    : m_screencast(screencast), m_systemBus(std::move(systemBus)), m_descriptor(std::move(descriptor))
{
    connect(&m_screencast, &KWinScreencast::stateChanged, this, &KWinVirtualOutput::handleScreencastState);
    m_appearanceTimeout.setSingleShot(true);
    m_appearanceTimeout.setInterval(dbus::desktopServiceTimeoutMs);
    connect(&m_appearanceTimeout, &QTimer::timeout, this,
            [this] { end(QStringLiteral("KWin made no output in time")); });
}

KWinVirtualOutput::~KWinVirtualOutput()
{
    m_drain.reset();
    if (m_ended || !m_stream)
        return;
    // Qt's Wayland client can crash when an output goes away while it is still announcing
    // one: where this process draws through it, an output lives a moment before it goes.
    const qint64 left = drawsThroughQtWaylandClient() ? minimumLifeMs - m_life.elapsed() : 0;
    m_screencast.closeStream(m_stream, int(std::max<qint64>(left, 0)));
}

bool KWinVirtualOutput::applySettings(const VirtualDisplaySettings& settings)
{
    const KWinScreencast::State state = m_screencast.state();
    if (m_requested || settings.modes.empty() ||
        (state != KWinScreencast::State::offered && state != KWinScreencast::State::listing))
        return false;
    const VirtualDisplayMode& mode = settings.modes.front();
    // The request carries signed sizes.
    constexpr uint32_t largest = std::numeric_limits<int32_t>::max();
    if (mode.width == 0 || mode.height == 0 || mode.width > m_descriptor.maxPixelsWide ||
        mode.height > m_descriptor.maxPixelsHigh || mode.width > largest || mode.height > largest)
        return false;
    m_mode = mode;
    m_scale = settings.hiDPI ? hiDPIScale : 1;
    m_requested = true;
    m_life.start();
    m_appearanceTimeout.start();
    handleScreencastState();
    return true;
}

// Asked for before KWin had listed its interfaces, the output is requested once it has.
void KWinVirtualOutput::handleScreencastState()
{
    if (!m_requested || m_ended)
        return;
    switch (m_screencast.state()) {
    case KWinScreencast::State::offered:
        if (!m_stream)
            m_stream = m_screencast.streamVirtualOutput(
                requestedName, QSize(int(m_mode.width), int(m_mode.height)), m_scale, this);
        break;
    case KWinScreencast::State::notOffered:
    case KWinScreencast::State::lost:
        end(m_screencast.problem());
        break;
    case KWinScreencast::State::listing:
    case KWinScreencast::State::refused:
        break;
    }
}

void KWinVirtualOutput::streamCreated(uint32_t pipeWireNode)
{
    if (m_ended || m_shown)
        return;
    m_nodeId = pipeWireNode;
    PipeWireVideoDrain::Handlers handlers;
    handlers.ended = [this](const QString& why) { end(why); };
    m_drain = std::make_unique<PipeWireVideoDrain>(
        PipeWireVideoDrain::Format{m_mode.width, m_mode.height, m_mode.refreshRate}, std::move(handlers));
    if (const QString failure = m_drain->connectToNode(pipeWireNode); !failure.isEmpty()) {
        end(failure);
        return;
    }
    m_shown = true;
    m_appearanceTimeout.stop();
    Logger::shared().debug(QStringLiteral("KWin virtual output (%1x%2) streams on PipeWire node %3")
                               .arg(m_mode.width)
                               .arg(m_mode.height)
                               .arg(pipeWireNode));
    holdLidSwitch(m_lidSwitch, m_systemBus);
    if (m_descriptor.readyHandler)
        m_descriptor.readyHandler();
}

void KWinVirtualOutput::streamFailed(const QString& why)
{
    // KWin's answer to the request itself: its output backend makes no virtual outputs.
    if (!m_shown)
        m_screencast.noteRefusal(why);
    end(QStringLiteral("KWin refused: ") + why);
}

void KWinVirtualOutput::streamClosed()
{
    end(QStringLiteral("KWin closed the stream"));
}

void KWinVirtualOutput::end(const QString& why)
{
    if (m_ended || !m_requested)
        return;
    m_ended = true;
    m_appearanceTimeout.stop();
    m_lidSwitch.release();
    m_drain.reset();
    Logger::shared().info(QStringLiteral("KWin virtual output ended: ") + why);
    m_screencast.closeStream(m_stream);
    if (m_descriptor.terminationHandler)
        m_descriptor.terminationHandler();
}

} // namespace stayvane
