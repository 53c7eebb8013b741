// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/MutterVirtualMonitor.h"

#include "platform/dbus/DBusCall.h"
#include "platform/display/MutterScreenCastDisplay.h"
#include "platform/log/Logger.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QPointer>
#include <optional>

namespace stayvane {
namespace {

const QString screenCastPath = QStringLiteral("/org/gnome/Mutter/ScreenCast");
const QString screenCastInterface = QStringLiteral("org.gnome.Mutter.ScreenCast");
const QString sessionInterface = QStringLiteral("org.gnome.Mutter.ScreenCast.Session");
const QString streamInterface = QStringLiteral("org.gnome.Mutter.ScreenCast.Stream");
// The pointer is drawn into the frames: no separate cursor metadata to negotiate.
constexpr uint cursorModeEmbedded = 1;

dbus::Target sessionTarget(const QString& sessionPath)
{
    return {MutterScreenCastDisplay::serviceName, sessionPath, sessionInterface};
}

// The object path a successful call answered with, checked before it is read.
std::optional<QString> objectPathIn(const dbus::CallResult& result)
{
    if (!result.ok() || result.reply.signature() != QLatin1String("o"))
        return std::nullopt;
    return qvariant_cast<QDBusObjectPath>(result.firstArgument()).path();
}

QString failureOf(const QString& method, const dbus::CallResult& result)
{
    if (result.ok())
        return QStringLiteral("%1 answered with an unexpected signature \"%2\"")
            .arg(method, result.reply.signature());
    return QStringLiteral("%1 failed: %2").arg(method, result.errorText());
}

} // namespace

MutterVirtualMonitor::MutterVirtualMonitor(QDBusConnection sessionBus, QDBusConnection systemBus,
                                           VirtualDisplayDescriptor descriptor)
    : StreamedVirtualDisplay(QStringLiteral("GNOME virtual monitor"),
                             QStringLiteral("mutter showed no monitor in time"), std::move(systemBus),
                             std::move(descriptor)),
      m_sessionBus(std::move(sessionBus)),
      m_mutterWatcher(MutterScreenCastDisplay::serviceName, m_sessionBus,
                      QDBusServiceWatcher::WatchForUnregistration | QDBusServiceWatcher::WatchForOwnerChange)
{
    connect(&m_mutterWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString&) {
                end(QStringLiteral("mutter left the session bus"));
            });
}

MutterVirtualMonitor::~MutterVirtualMonitor()
{
    stopDraining();
    if (m_sessionPath.isEmpty() || m_sessionClosed)
        return;
    const int left = remainingLifeMs();
    if (left <= 0) {
        closeStream();
        return;
    }
    QTimer::singleShot(left, QCoreApplication::instance(), [bus = m_sessionBus, path = m_sessionPath] {
        dbus::callNoReply(bus, sessionTarget(path), QStringLiteral("Stop"));
    });
}

void MutterVirtualMonitor::closeStream()
{
    if (m_sessionPath.isEmpty() || m_sessionClosed)
        return;
    m_sessionClosed = true;
    dbus::callNoReply(m_sessionBus, sessionTarget(m_sessionPath), QStringLiteral("Stop"));
}

bool MutterVirtualMonitor::applySettings(const VirtualDisplaySettings& settings)
{
    if (!start(settings))
        return false;
    readMonitorsBefore();
    return true;
}

void MutterVirtualMonitor::readMonitorsBefore()
{
    mutterDisplayConfig::readState(
        m_sessionBus,
        [self = QPointer(this)](const std::optional<MutterDisplayState>& state, const QString& failure) {
            if (!self || self->ended())
                return;
            if (!state) {
                self->end(failure);
                return;
            }
            for (const MutterMonitor& monitor : state->monitors)
                self->m_connectorsBefore.append(monitor.connector);
            self->createSession();
        });
}

void MutterVirtualMonitor::createSession()
{
    const QDBusConnection bus = m_sessionBus;
    dbus::callAsync(m_sessionBus, {MutterScreenCastDisplay::serviceName, screenCastPath, screenCastInterface},
                    QStringLiteral("CreateSession"), {QVariantMap{}},
                    [self = QPointer(this), bus](const dbus::CallResult& result) {
                        const std::optional<QString> path = objectPathIn(result);
                        if (!self) {
                            // Dropped while mutter was making it: nobody else would stop it.
                            if (path)
                                dbus::callNoReply(bus, sessionTarget(*path), QStringLiteral("Stop"));
                            return;
                        }
                        if (self->ended())
                            return;
                        if (!path) {
                            self->end(failureOf(QStringLiteral("CreateSession"), result));
                            return;
                        }
                        self->m_sessionPath = *path;
                        self->m_sessionBus.connect(MutterScreenCastDisplay::serviceName, *path,
                                                   sessionInterface, QStringLiteral("Closed"), self.data(),
                                                   SLOT(handleSessionClosed()));
                        self->recordVirtual();
                    });
}

void MutterVirtualMonitor::recordVirtual()
{
    const QVariantMap properties{{QStringLiteral("cursor-mode"), QVariant::fromValue(cursorModeEmbedded)}};
    dbus::callAsync(m_sessionBus, sessionTarget(m_sessionPath), QStringLiteral("RecordVirtual"), {properties},
                    [self = QPointer(this)](const dbus::CallResult& result) {
                        if (!self || self->ended())
                            return;
                        const std::optional<QString> path = objectPathIn(result);
                        if (!path) {
                            self->end(failureOf(QStringLiteral("RecordVirtual"), result));
                            return;
                        }
                        self->m_streamPath = *path;
                        self->m_sessionBus.connect(MutterScreenCastDisplay::serviceName, *path,
                                                   streamInterface, QStringLiteral("PipeWireStreamAdded"),
                                                   self.data(), SLOT(handleStreamAdded(uint)));
                        self->startSession();
                    });
}

void MutterVirtualMonitor::startSession()
{
    dbus::callAsync(m_sessionBus, sessionTarget(m_sessionPath), QStringLiteral("Start"), {},
                    [self = QPointer(this)](const dbus::CallResult& result) {
                        if (!self || self->ended())
                            return;
                        if (!result.ok() || !result.reply.signature().isEmpty())
                            self->end(failureOf(QStringLiteral("Start"), result));
                    });
}

void MutterVirtualMonitor::handleStreamAdded(uint nodeId)
{
    drain(nodeId, [this] {
        m_streaming = true;
        findMonitor();
    });
}

void MutterVirtualMonitor::handleSessionClosed()
{
    m_sessionClosed = true;
    end(QStringLiteral("mutter closed the screen-cast session"));
}

// Once the stream runs, mutter lists the new monitor; until then every change of its
// monitors is looked at again.
void MutterVirtualMonitor::findMonitor()
{
    if (ended() || shown() || !m_streaming || !m_connector.isEmpty())
        return;
    if (!m_watchingMonitors) {
        m_watchingMonitors = true;
        m_sessionBus.connect(mutterDisplayConfig::service, mutterDisplayConfig::path,
                             mutterDisplayConfig::interface, QStringLiteral("MonitorsChanged"), this,
                             SLOT(findMonitor()));
    }
    mutterDisplayConfig::readState(
        m_sessionBus,
        [self = QPointer(this)](const std::optional<MutterDisplayState>& state, const QString& failure) {
            if (!self || self->ended() || self->shown() || !self->m_connector.isEmpty())
                return;
            if (!state) {
                self->end(failure);
                return;
            }
            for (const MutterMonitor& monitor : state->monitors) {
                const MutterMode* mode = monitor.currentMode();
                if (self->m_connectorsBefore.contains(monitor.connector) || !mode ||
                    mode->width != int(self->mode().width) || mode->height != int(self->mode().height))
                    continue;
                self->m_connector = monitor.connector;
                if (self->hiDPI())
                    self->applyScale(*state, monitor);
                else
                    self->show();
                return;
            }
        });
}

void MutterVirtualMonitor::applyScale(const MutterDisplayState& state, const MutterMonitor& monitor)
{
    const QVariantList arguments =
        mutterDisplayConfig::offersScale(monitor, hiDPIScale)
            ? mutterDisplayConfig::scaleArguments(state, monitor.connector, hiDPIScale)
            : QVariantList();
    if (arguments.isEmpty()) {
        Logger::shared().info(
            QStringLiteral("GNOME offers no 2\u00d7 scale for the %1x%2 monitor %3; it keeps scale 1")
                .arg(mode().width)
                .arg(mode().height)
                .arg(monitor.connector));
        show();
        return;
    }
    dbus::callAsync(m_sessionBus,
                    {mutterDisplayConfig::service, mutterDisplayConfig::path, mutterDisplayConfig::interface},
                    QStringLiteral("ApplyMonitorsConfig"), arguments,
                    [self = QPointer(this)](const dbus::CallResult& result) {
                        if (!self || self->ended())
                            return;
                        if (!result.ok())
                            Logger::shared().info(QStringLiteral("GNOME kept scale 1 for the monitor %1: %2")
                                                      .arg(self->m_connector, result.errorText()));
                        self->show();
                    });
}

} // namespace stayvane
