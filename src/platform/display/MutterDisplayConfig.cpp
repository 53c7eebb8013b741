// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/MutterDisplayConfig.h"

#include "platform/dbus/DBusCall.h"
#include "platform/dbus/DBusTypes.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <algorithm>
#include <cmath>

namespace stayvane {
namespace {

// One monitor of a logical monitor in ApplyMonitorsConfig: (connector, mode id, properties).
struct MonitorConfig
{
    QString connector;
    QString modeId;
    QVariantMap properties;
};

struct LogicalMonitorConfig
{
    int x = 0;
    int y = 0;
    double scale = 1;
    uint transform = 0;
    bool primary = false;
    QList<MonitorConfig> monitors;
};

} // namespace
} // namespace stayvane

Q_DECLARE_METATYPE(stayvane::MonitorConfig)
Q_DECLARE_METATYPE(stayvane::LogicalMonitorConfig)

namespace stayvane {
namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const MonitorConfig& monitor)
{
    argument.beginStructure();
    argument << monitor.connector << monitor.modeId << monitor.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MonitorConfig& monitor)
{
    argument.beginStructure();
    argument >> monitor.connector >> monitor.modeId >> monitor.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const LogicalMonitorConfig& logical)
{
    argument.beginStructure();
    argument << logical.x << logical.y << logical.scale << logical.transform << logical.primary
             << logical.monitors;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, LogicalMonitorConfig& logical)
{
    argument.beginStructure();
    argument >> logical.x >> logical.y >> logical.scale >> logical.transform >> logical.primary >>
        logical.monitors;
    argument.endStructure();
    return argument;
}

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<MonitorConfig>();
        qDBusRegisterMetaType<QList<MonitorConfig>>();
        qDBusRegisterMetaType<LogicalMonitorConfig>();
        qDBusRegisterMetaType<QList<LogicalMonitorConfig>>();
        return true;
    }();
    Q_UNUSED(registered);
}

const auto stateSignature = QLatin1StringView("ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}");
// Applied now, not stored: the monitor it is made for is gone after this run.
constexpr uint temporaryMethod = 1;
constexpr double scaleTolerance = 0.001;

void readMonitorId(const QDBusArgument& argument, QString& connector, QString& vendor, QString& product,
                   QString& serial)
{
    argument.beginStructure();
    argument >> connector >> vendor >> product >> serial;
    argument.endStructure();
}

QList<MutterMonitor> monitorsFrom(const QDBusArgument& argument)
{
    QList<MutterMonitor> monitors;
    argument.beginArray();
    while (!argument.atEnd()) {
        MutterMonitor monitor;
        argument.beginStructure();
        readMonitorId(argument, monitor.connector, monitor.vendor, monitor.product, monitor.serial);
        argument.beginArray();
        while (!argument.atEnd()) {
            MutterMode mode;
            double preferredScale = 0;
            QVariantMap properties;
            argument.beginStructure();
            argument >> mode.id >> mode.width >> mode.height >> mode.refreshRate >> preferredScale >>
                mode.supportedScales >> properties;
            argument.endStructure();
            mode.isCurrent = properties.value(QStringLiteral("is-current")).toBool();
            monitor.modes.append(mode);
        }
        argument.endArray();
        QVariantMap properties;
        argument >> properties;
        argument.endStructure();
        monitors.append(monitor);
    }
    argument.endArray();
    return monitors;
}

QList<MutterLogicalMonitor> logicalMonitorsFrom(const QDBusArgument& argument)
{
    QList<MutterLogicalMonitor> logicalMonitors;
    argument.beginArray();
    while (!argument.atEnd()) {
        MutterLogicalMonitor logical;
        argument.beginStructure();
        argument >> logical.x >> logical.y >> logical.scale >> logical.transform >> logical.primary;
        argument.beginArray();
        while (!argument.atEnd()) {
            QString connector, vendor, product, serial;
            readMonitorId(argument, connector, vendor, product, serial);
            logical.connectors.append(connector);
        }
        argument.endArray();
        QVariantMap properties;
        argument >> properties;
        argument.endStructure();
        logicalMonitors.append(logical);
    }
    argument.endArray();
    return logicalMonitors;
}

} // namespace

const MutterMode* MutterMonitor::currentMode() const
{
    for (const MutterMode& mode : modes) {
        if (mode.isCurrent)
            return &mode;
    }
    return nullptr;
}

const MutterMonitor* MutterDisplayState::monitor(const QString& connector) const
{
    for (const MutterMonitor& candidate : monitors) {
        if (candidate.connector == connector)
            return &candidate;
    }
    return nullptr;
}

const MutterLogicalMonitor* MutterDisplayState::logicalMonitorOf(const QString& connector) const
{
    for (const MutterLogicalMonitor& logical : logicalMonitors) {
        if (logical.connectors.contains(connector))
            return &logical;
    }
    return nullptr;
}

namespace mutterDisplayConfig {

std::optional<MutterDisplayState> stateFrom(const QDBusMessage& reply)
{
    if (!dbus::hasSignature(reply, stateSignature))
        return std::nullopt;
    const QVariantList arguments = reply.arguments();
    MutterDisplayState state;
    state.serial = arguments.at(0).toUInt();
    state.monitors = monitorsFrom(arguments.at(1).value<QDBusArgument>());
    state.logicalMonitors = logicalMonitorsFrom(arguments.at(2).value<QDBusArgument>());
    state.properties =
        dbus::typedValue<QVariantMap>(arguments.at(3), QLatin1StringView("a{sv}")).value_or(QVariantMap());
    return state;
}

bool offersScale(const MutterMonitor& monitor, double scale)
{
    const MutterMode* mode = monitor.currentMode();
    if (!mode)
        return false;
    return std::any_of(mode->supportedScales.begin(), mode->supportedScales.end(),
                       [scale](double offered) { return std::fabs(offered - scale) < scaleTolerance; });
}

QVariantList scaleArguments(const MutterDisplayState& state, const QString& connector, double scale)
{
    registerTypes();
    if (!state.logicalMonitorOf(connector))
        return {};
    QList<LogicalMonitorConfig> layout;
    for (const MutterLogicalMonitor& logical : state.logicalMonitors) {
        LogicalMonitorConfig config{logical.x,         logical.y,       logical.scale,
                                    logical.transform, logical.primary, {}};
        for (const QString& member : logical.connectors) {
            const MutterMonitor* monitor = state.monitor(member);
            const MutterMode* mode = monitor ? monitor->currentMode() : nullptr;
            if (!mode)
                return {};
            config.monitors.append({member, mode->id, {}});
        }
        if (logical.connectors.contains(connector))
            config.scale = scale;
        layout.append(config);
    }
    // The layout mode is named only where it may change; mutter refuses it elsewhere.
    QVariantMap properties;
    const QString layoutMode = QStringLiteral("layout-mode");
    const auto changeable = dbus::typedValue<bool>(
        state.properties.value(QStringLiteral("supports-changing-layout-mode")), QLatin1StringView("b"));
    const auto mode = dbus::typedValue<uint>(state.properties.value(layoutMode), QLatin1StringView("u"));
    if (changeable.value_or(false) && mode)
        properties.insert(layoutMode, *mode);
    return {state.serial, temporaryMethod, QVariant::fromValue(layout), properties};
}

void readState(const QDBusConnection& bus,
               std::function<void(const std::optional<MutterDisplayState>&, const QString& failure)> done)
{
    dbus::callAsync(
        bus, {service, path, interface}, QStringLiteral("GetCurrentState"), {},
        [done = std::move(done)](const dbus::CallResult& result) {
            if (!result.ok()) {
                done(std::nullopt, QStringLiteral("GetCurrentState failed: ") + result.errorText());
                return;
            }
            const std::optional<MutterDisplayState> state = stateFrom(result.reply);
            done(state, state ? QString() : dbus::typeMismatch(stateSignature, result.reply.signature()));
        });
}

} // namespace mutterDisplayConfig
} // namespace stayvane
