// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/display/MutterDisplayConfig.h"
#include "platform/display/StreamedVirtualDisplay.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace stayvane {

// One monitor that mutter adds for a virtual screen-cast stream: a screen-cast session with
// one virtual stream (cursor embedded), whose PipeWire node is drained at the chosen size.
// The display is shown once mutter lists the monitor (DisplayConfig, where it is named
// "Meta-N": the monitor that was not there before, of the chosen size) and, for HiDPI
// settings, has given it scale 2 where its mode offers that (the other monitors are kept as
// they are). The monitor goes when the session closes, the stream ends, or mutter leaves
// the bus. Dropping the display stops the session.
class MutterVirtualMonitor : public StreamedVirtualDisplay
{
    Q_OBJECT
public:
    MutterVirtualMonitor(QDBusConnection sessionBus, QDBusConnection systemBus,
                         VirtualDisplayDescriptor descriptor);
    ~MutterVirtualMonitor() override;

    // Starts making the monitor; false for a mode it cannot have or a second call.
    bool applySettings(const VirtualDisplaySettings& settings) override;
    QString systemName() const override { return shown() ? m_connector : QString(); }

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
    // Stops the session.
    void closeStream() override;

    QDBusConnection m_sessionBus;
    // The monitors mutter listed before the stream started; ours is the one it adds.
    QStringList m_connectorsBefore;
    QString m_connector;
    bool m_streaming = false;
    bool m_watchingMonitors = false;
    QString m_sessionPath;
    QString m_streamPath;
    // Closed by mutter or stopped by us: nothing left to stop.
    bool m_sessionClosed = false;
    QDBusServiceWatcher m_mutterWatcher;
};

} // namespace stayvane
