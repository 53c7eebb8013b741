// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/KWinVirtualOutput.h"

namespace stayvane {

KWinVirtualOutput::KWinVirtualOutput(KWinScreencast& screencast, QDBusConnection systemBus,
                                     VirtualDisplayDescriptor descriptor)
    : StreamedVirtualDisplay(QStringLiteral("KWin virtual output"),
                             QStringLiteral("KWin made no output in time"), std::move(systemBus),
                             std::move(descriptor)),
      m_screencast(screencast)
{
    connect(&m_screencast, &KWinScreencast::stateChanged, this, &KWinVirtualOutput::handleScreencastState);
}

KWinVirtualOutput::~KWinVirtualOutput()
{
    stopDraining();
    if (ended() || !m_stream)
        return;
    m_screencast.closeStream(m_stream, remainingLifeMs());
}

bool KWinVirtualOutput::applySettings(const VirtualDisplaySettings& settings)
{
    const KWinScreencast::State state = m_screencast.state();
    if ((state != KWinScreencast::State::offered && state != KWinScreencast::State::listing) ||
        !start(settings))
        return false;
    handleScreencastState();
    return true;
}

// Asked for before KWin had listed its interfaces, the output is requested once it has.
void KWinVirtualOutput::handleScreencastState()
{
    if (!started() || ended())
        return;
    switch (m_screencast.state()) {
    case KWinScreencast::State::offered:
        if (!m_stream)
            m_stream = m_screencast.streamVirtualOutput(
                requestedName, QSize(int(mode().width), int(mode().height)), hiDPI() ? hiDPIScale : 1, this);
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
    if (drain(pipeWireNode))
        show();
}

void KWinVirtualOutput::streamFailed(const QString& why)
{
    // KWin's answer to the request itself: its output backend makes no virtual outputs.
    if (!shown())
        m_screencast.noteRefusal(why);
    end(QStringLiteral("KWin refused: ") + why);
}

void KWinVirtualOutput::streamClosed()
{
    end(QStringLiteral("KWin closed the stream"));
}

void KWinVirtualOutput::closeStream()
{
    m_screencast.closeStream(m_stream);
}

} // namespace stayvane
