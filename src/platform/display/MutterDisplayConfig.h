// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QDBusMessage;

namespace stayvane {

// The monitors mutter drives, as org.gnome.Mutter.DisplayConfig.GetCurrentState lists them,
// and the one change made to them here: the scale of one monitor, every other monitor kept
// as it is.
struct MutterMode
{
    QString id;
    int width = 0;
    int height = 0;
    double refreshRate = 0;
    QList<double> supportedScales;
    bool isCurrent = false;
};

struct MutterMonitor
{
    QString connector; // mutter's name of the monitor, "Meta-1"
    QString vendor;
    QString product;
    QString serial;
    QList<MutterMode> modes;

    const MutterMode* currentMode() const;
};

struct MutterLogicalMonitor
{
    int x = 0;
    int y = 0;
    double scale = 1;
    uint transform = 0;
    bool primary = false;
    QStringList connectors;
};

struct MutterDisplayState
{
    uint serial = 0;
    QList<MutterMonitor> monitors;
    QList<MutterLogicalMonitor> logicalMonitors;
    QVariantMap properties;

    const MutterMonitor* monitor(const QString& connector) const;
    const MutterLogicalMonitor* logicalMonitorOf(const QString& connector) const;
};

namespace mutterDisplayConfig {

inline const QString service = QStringLiteral("org.gnome.Mutter.DisplayConfig");
inline const QString path = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
inline const QString interface = QStringLiteral("org.gnome.Mutter.DisplayConfig");

// The state a GetCurrentState reply carries; nothing for a reply of another shape.
std::optional<MutterDisplayState> stateFrom(const QDBusMessage& reply);

// Whether the monitor's current mode may have this scale.
bool offersScale(const MutterMonitor& monitor, double scale);

// ApplyMonitorsConfig's arguments for the current layout with one monitor at another
// scale: every logical monitor keeps its place, transform, primary flag and modes, and the
// layout mode stays. The change is temporary (not stored in monitors.xml): mutter forgets it
// when the monitor goes. Empty when the monitor is not in the layout.
QVariantList scaleArguments(const MutterDisplayState& state, const QString& connector, double scale);

// Asks for the current state; `done` gets it, or nothing and why not.
void readState(const QDBusConnection& bus,
               std::function<void(const std::optional<MutterDisplayState>&, const QString& failure)> done);

} // namespace mutterDisplayConfig
} // namespace stayvane
