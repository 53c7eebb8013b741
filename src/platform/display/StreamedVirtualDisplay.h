// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/display/DisplayPlatform.h"
#include "platform/logind/LidSwitchLock.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace stayvane {

class PipeWireVideoDrain;

// A display that a compositor adds for a screen-cast stream (KWin's virtual outputs,
// mutter's virtual monitors), whose PipeWire node is drained at the chosen size while it
// lasts. It is pending from start until shown, and the compositor has the normal D-Bus
// timeout to show it; while shown it holds the lid switch. It ends once: draining stops,
// the lid switch is let go, the compositor's side is closed (closeStream) and the
// descriptor's terminationHandler runs.
class StreamedVirtualDisplay : public QObject, public VirtualDisplay
{
    Q_OBJECT
public:
    ~StreamedVirtualDisplay() override;

    bool isPending() const override { return m_started && !m_shown && !m_ended; }
    uint32_t displayID() const override { return m_shown ? m_nodeId : 0; }

protected:
    // kind begins the display's log lines ("KWin virtual output"); lateReason is why it
    // ends when the compositor does not show it in time.
    StreamedVirtualDisplay(QString kind, QString lateReason, QDBusConnection systemBus,
                           VirtualDisplayDescriptor descriptor);

    // Takes the first mode of the settings and starts the clock; false for a mode the
    // descriptor does not allow, or a second call.
    bool start(const VirtualDisplaySettings& settings);
    // Drains the stream's node at the chosen size; streaming runs once frames flow. False
    // when the display has ended, already drains, or cannot drain (it ends then).
    bool drain(uint32_t nodeId, std::function<void()> streaming = {});
    void show();
    void end(const QString& why);
    // The compositor's side of the display, closed once when it ends.
    virtual void closeStream() = 0;

    // For the destructor: stop draining first, then remove the compositor's side after
    // remainingLifeMs (0: now).
    void stopDraining();
    int remainingLifeMs() const;

    bool started() const { return m_started; }
    bool shown() const { return m_shown; }
    bool ended() const { return m_ended; }
    const VirtualDisplayMode& mode() const { return m_mode; }
    bool hiDPI() const { return m_hiDPI; }

    static constexpr double hiDPIScale = 2;

private:
    QString m_kind;
    QDBusConnection m_systemBus;
    VirtualDisplayDescriptor m_descriptor;
    VirtualDisplayMode m_mode;
    bool m_hiDPI = false;
    bool m_started = false;
    bool m_shown = false;
    bool m_ended = false;
    uint32_t m_nodeId = 0;
    QTimer m_appearanceTimeout;
    QElapsedTimer m_life;
    std::unique_ptr<PipeWireVideoDrain> m_drain;
    LidSwitchLock::Hold m_lidSwitch;
};

} // namespace stayvane
