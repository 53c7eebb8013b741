// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/display/DisplayPlatform.h"
#include "platform/display/KWinScreencast.h"
#include "platform/logind/LidSwitchLock.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

namespace stayvane {

class PipeWireVideoDrain;

// One output that KWin adds for a virtual-output stream (stream_virtual_output), of the
// chosen size and, for HiDPI settings, scale 2. KWin makes the output when it takes the
// request and names the stream's PipeWire node in its answer; the display is shown then, and
// the node is drained at that size while it lasts. The output goes when KWin closes the
// stream, the stream ends, or the connection to KWin ends; each ends the display once.
// Dropping the display closes the stream, which removes the output.
class KWinVirtualOutput : public QObject, public VirtualDisplay, private KWinScreencast::StreamListener
{
    Q_OBJECT
public:
    KWinVirtualOutput(KWinScreencast& screencast, QDBusConnection systemBus,
                      VirtualDisplayDescriptor descriptor);
    ~KWinVirtualOutput() override;

    // Asks KWin for the output, once KWin has listed its interfaces; false for a mode it
    // cannot have, a second call, or a KWin that offers no virtual outputs.
    bool applySettings(const VirtualDisplaySettings& settings) override;
    bool isPending() const override { return m_requested && !m_shown && !m_ended; }
    uint32_t displayID() const override { return m_shown ? m_nodeId : 0; }
    QString systemName() const override { return m_shown ? connectorName : QString(); }

    // The name asked for, and the name KWin gives the output made from it.
    static inline const QString requestedName = QStringLiteral("Stayvane");
    static inline const QString connectorName = QStringLiteral("Virtual-Stayvane");

private:
    void streamCreated(uint32_t pipeWireNode) override;
    void streamFailed(const QString& why) override;
    void streamClosed() override;
    void handleScreencastState();
    void end(const QString& why);

    KWinScreencast& m_screencast;
    QDBusConnection m_systemBus;
    VirtualDisplayDescriptor m_descriptor;
    VirtualDisplayMode m_mode;
    double m_scale = 1;
    bool m_requested = false;
    zkde_screencast_stream_unstable_v1* m_stream = nullptr;
    uint32_t m_nodeId = 0;
    bool m_shown = false;
    bool m_ended = false;
    QTimer m_appearanceTimeout;
    static constexpr qint64 minimumLifeMs = 1500;
    QElapsedTimer m_life;
    std::unique_ptr<PipeWireVideoDrain> m_drain;
    LidSwitchLock::Hold m_lidSwitch;
};

} // namespace stayvane
