// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QStringList>

namespace stayvane::test {

// One monitor as mutter lists it: its connector, vendor, current mode and where its
// logical monitor sits.
struct MutterMonitor
{
    QString connector;
    QString vendor;
    // Size and rate stay 0 for a monitor none of whose modes is flagged as current.
    int width = 0;
    int height = 0;
    double refreshRate = 0;
    // The position stays at -1, -1 when no logical monitor names this connector.
    int x = -1;
    int y = -1;
};

// The monitors of org.gnome.Mutter.DisplayConfig.GetCurrentState, in mutter's order.
inline QList<MutterMonitor> mutterMonitors()
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                       "org.gnome.Mutter.DisplayConfig", "GetCurrentState");
    // Blocks the calling thread for up to 5 seconds.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    QList<MutterMonitor> monitors;
    // An error reply, a timeout or a reply with fewer than three arguments gives an empty list,
    // the same result as having no monitors.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 3)
        return monitors;

    // Argument 1 holds the physical monitors with their modes, argument 2 the logical ones with
    // their positions. Both are read as streams, so the nested begin and end calls have to mirror
    // the layout of the reply.
    const QDBusArgument physical = reply.arguments().at(1).value<QDBusArgument>();
    physical.beginArray();
    while (!physical.atEnd()) {
        MutterMonitor monitor;
        QString product, serial;
        physical.beginStructure();
        // The second beginStructure() enters the four strings that identify the monitor, nested
        // inside the monitor's own structure.
        physical.beginStructure();
        physical >> monitor.connector >> monitor.vendor >> product >> serial;
        physical.endStructure();
        physical.beginArray();
        while (!physical.atEnd()) {
            QString id;
            int width = 0, height = 0;
            double rate = 0, preferredScale = 0;
            QList<double> scales;
            QVariantMap properties;
            physical.beginStructure();
            // Fields come by position, not by name: id has to be read to get to width, even though
            // it is not kept.
            physical >> id >> width >> height >> rate >> preferredScale >> scales >> properties;
            physical.endStructure();
            // The key may be missing; value() then gives an invalid QVariant, which toBool() turns
            // into false.
            if (properties.value("is-current").toBool()) {
                monitor.width = width;
                monitor.height = height;
                monitor.refreshRate = rate;
            }
        }
        physical.endArray();
        QVariantMap properties;
        physical >> properties;
        physical.endStructure();
        monitors.append(monitor);
    }
    physical.endArray();

    const QDBusArgument logical = reply.arguments().at(2).value<QDBusArgument>();
    logical.beginArray();
    while (!logical.atEnd()) {
        int x = 0, y = 0;
        double scale = 0;
        uint transform = 0;
        bool primary = false;
        QStringList connectors;
        logical.beginStructure();
        logical >> x >> y >> scale >> transform >> primary;
        logical.beginArray();
        while (!logical.atEnd()) {
            QString connector, vendor, product, serial;
            logical.beginStructure();
            logical >> connector >> vendor >> product >> serial;
            logical.endStructure();
            connectors.append(connector);
        }
        logical.endArray();
        QVariantMap properties;
        logical >> properties;
        logical.endStructure();
        // The connector joins the two lists. Mirrored monitors share one logical monitor, so a
        // logical monitor at 1920, 0 with two connectors gives both of them that position.
        for (MutterMonitor& monitor : monitors) {
            if (connectors.contains(monitor.connector)) {
                monitor.x = x;
                monitor.y = y;
            }
        }
    }
    logical.endArray();
    return monitors;
}

} // namespace stayvane::test
