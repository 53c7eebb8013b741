// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/display/MutterDisplayConfig.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>

namespace stayvane::test {

// One monitor as mutter shows it: its connector, vendor, current mode, and the place and
// scale of its logical monitor.
struct ShownMonitor
{
    QString connector;
    QString vendor;
    int width = 0;
    int height = 0;
    double refreshRate = 0;
    int x = -1;
    int y = -1;
    double scale = 0;
    bool primary = false;
};

// The monitors of org.gnome.Mutter.DisplayConfig.GetCurrentState, in mutter's order.
inline QList<ShownMonitor> mutterMonitors()
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(mutterDisplayConfig::service, mutterDisplayConfig::path,
                                       mutterDisplayConfig::interface, "GetCurrentState");
    const std::optional<MutterDisplayState> state =
        mutterDisplayConfig::stateFrom(QDBusConnection::sessionBus().call(call, QDBus::Block, 5000));
    QList<ShownMonitor> shown;
    if (!state)
        return shown;
    for (const MutterMonitor& monitor : state->monitors) {
        ShownMonitor entry{monitor.connector, monitor.vendor};
        if (const MutterMode* mode = monitor.currentMode()) {
            entry.width = mode->width;
            entry.height = mode->height;
            entry.refreshRate = mode->refreshRate;
        }
        if (const MutterLogicalMonitor* logical = state->logicalMonitorOf(monitor.connector)) {
            entry.x = logical->x;
            entry.y = logical->y;
            entry.scale = logical->scale;
            entry.primary = logical->primary;
        }
        shown.append(entry);
    }
    return shown;
}

} // namespace stayvane::test
