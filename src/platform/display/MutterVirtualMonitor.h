// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/display/DisplayPlatform.h"
#include "platform/display/MutterDisplayConfig.h"
#include "platform/logind/LidSwitchLock.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

namespace stayvane {

class PipeWireVideoDrain;

// One monitor that mutter adds for a virtual screen-cast stream: a screen-cast session with
// one virtual stream (cursor embedded), whose PipeWire node is held at the chosen size.
// The display is shown once mutter lists the monitor (DisplayConfig, where it is named
// "Meta-N": the monitor that was not there before, of the chosen size) and, for HiDPI
// settings, has given it scale 2 where its mode offers that (the other monitors are kept as
// they are). The monitor goes when the session closes, the stream ends, or mutter leaves
// the bus; each ends the display once. Dropping the display stops the session.
class MutterVirtualMonitor : public QObject, public VirtualDisplay
{
    Q_OBJECT
public:
    MutterVirtualMonitor(QDBusConnection sessionBus, QDBusConnection systemBus,
                         VirtualDisplayDescriptor descriptor);
    ~MutterVirtualMonitor() override;

    // Starts making the monitor; false for a mode it cannot have or a second call.
    bool applySettings(const VirtualDisplaySettings& settings) override;
    bool isPending() const override { return !m_shown; }
    uint32_t displayID() const override { return m_shown ? m_nodeId : 0; }
    QString systemName() const override { return m_shown ? m_connector : QString(); }

private Q_SLOTS:
    void handleSessionClosed();
    void handleStreamAdded(uint nodeId);
    void findMonitor();

private:
    void readMonitorsBefore();
    void createSession();
    void recordVirtual();
    void startSession();
    void applyScale(const MutterDisplayState& state, const MutterMonitor& monitor);
    void show();
    void end(const QString& why);
    void stopSession();

    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
    VirtualDisplayDescriptor m_descriptor;
    VirtualDisplayMode m_mode;
    bool m_hiDPI = false;
    // The monitors mutter listed before the stream started; ours is the one it adds.
    QStringList m_connectorsBefore;
    QString m_connector;
    bool m_streaming = false;
    bool m_watchingMonitors = false;
    QString m_sessionPath;
    QString m_streamPath;
    uint32_t m_nodeId = 0;
    bool m_started = false;
    bool m_shown = false;
    bool m_ended = false;
    // Closed by mutter or stopped by us: nothing left to stop.
    bool m_sessionClosed = false;
    QDBusServiceWatcher m_mutterWatcher;
    QTimer m_appearanceTimeout;
    static constexpr qint64 minimumLifeMs = 1500;
    QElapsedTimer m_life;
    std::unique_ptr<PipeWireVideoDrain> m_drain;
    LidSwitchLock::Hold m_lidSwitch;
};

} // namespace stayvane
