// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/display/KWinScreencast.h"
#include "platform/display/StreamedVirtualDisplay.h"

#include <QDBusConnection>

namespace stayvane {

// One output that KWin adds for a virtual-output stream (stream_virtual_output), of the
// chosen size and, for HiDPI settings, scale 2. KWin makes the output when it takes the
// request and names the stream's PipeWire node in its answer; the display is shown then.
// The output goes when KWin closes the stream, the stream ends, or the connection to KWin
// ends. Dropping the display closes the stream, which removes the output.
class KWinVirtualOutput : public StreamedVirtualDisplay, private KWinScreencast::StreamListener
{
    Q_OBJECT
public:
    KWinVirtualOutput(KWinScreencast& screencast, QDBusConnection systemBus,
                      VirtualDisplayDescriptor descriptor);
    ~KWinVirtualOutput() override;

    // Asks KWin for the output, once KWin has listed its interfaces; false for a mode it
    // cannot have, a second call, or a KWin that offers no virtual outputs.
    bool applySettings(const VirtualDisplaySettings& settings) override;
    QString systemName() const override { return shown() ? connectorName : QString(); }

    // The name asked for, and the name KWin gives the output made from it.
    static inline const QString requestedName = QStringLiteral("Stayvane");
    static inline const QString connectorName = QStringLiteral("Virtual-Stayvane");

private:
    void streamCreated(uint32_t pipeWireNode) override;
    void streamFailed(const QString& why) override;
    void streamClosed() override;
    void handleScreencastState();
    void closeStream() override;

    KWinScreencast& m_screencast;
    zkde_screencast_stream_unstable_v1* m_stream = nullptr;
};

} // namespace stayvane
