// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/StatusNotifierHosts.h"

#include "platform/dbus/DBusCall.h"
#include "platform/dbus/DBusProperties.h"
#include "platform/dbus/DBusTypes.h"

#include <QDBusServiceWatcher>
#include <QPointer>

namespace stayvane {
namespace {

const dbus::Target watcher{StatusNotifierHosts::watcherService, QStringLiteral("/StatusNotifierWatcher"),
                           StatusNotifierHosts::watcherService};
const char* const hostSignals[] = {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"};

} // namespace

StatusNotifierHosts::StatusNotifierHosts(QDBusConnection sessionBus) : m_bus(std::move(sessionBus)) {}

StatusNotifierHosts::~StatusNotifierHosts()
{
    stop();
}

void StatusNotifierHosts::start(std::function<void(bool registered)> changed)
{
    m_changed = std::move(changed);
    if (m_owner)
        return;
    if (!m_bus.isConnected()) {
        report(false);
        return;
    }
    m_owner = std::make_unique<QDBusServiceWatcher>(watcher.service, m_bus,
                                                    QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_owner.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (!newOwner.isEmpty()) {
                    read();
                    return;
                }
                ++m_run;
                report(false);
            });
    connectSignals(true);
    read();
}

void StatusNotifierHosts::stop()
{
    m_changed = nullptr;
    if (!m_owner)
        return;
    connectSignals(false);
    m_owner.reset();
    ++m_run;
}

void StatusNotifierHosts::connectSignals(bool connect)
{
    for (const char* name : hostSignals) {
        if (connect)
            m_bus.connect(watcher.service, watcher.path, watcher.interface, QLatin1String(name), this,
                          SLOT(read()));
        else
            m_bus.disconnect(watcher.service, watcher.path, watcher.interface, QLatin1String(name), this,
                             SLOT(read()));
    }
}

void StatusNotifierHosts::read()
{
    const quint64 run = ++m_run;
    const QPointer<StatusNotifierHosts> self(this);
    dbus::getProperty(m_bus, watcher, QStringLiteral("IsStatusNotifierHostRegistered"),
                      [self, run](const dbus::CallResult&, const QVariant& value) {
                          if (!self || run != self->m_run)
                              return;
                          // No watcher, or one that answers something else: no host to show an item.
                          self->report(dbus::typedValue<bool>(value, QLatin1StringView("b")).value_or(false));
                      });
}

void StatusNotifierHosts::report(bool registered)
{
    if (m_changed)
        m_changed(registered);
}

} // namespace stayvane
