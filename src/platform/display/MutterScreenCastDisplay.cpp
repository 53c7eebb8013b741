// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/MutterScreenCastDisplay.h"

#include "platform/dbus/DBusCall.h"
#include "platform/display/MutterVirtualMonitor.h"
#include "platform/session/SessionType.h"

#include <QDBusServiceWatcher>

namespace stayvane {

MutterScreenCastDisplay::MutterScreenCastDisplay(QDBusConnection sessionBus, QDBusConnection systemBus)
    : m_sessionBus(std::move(sessionBus)), m_systemBus(std::move(systemBus)),
      m_serviceWatcher(std::make_unique<QDBusServiceWatcher>(serviceName, m_sessionBus,
                                                             QDBusServiceWatcher::WatchForOwnerChange)),
      m_available(dbus::nameHasOwner(m_sessionBus, serviceName))
{
    QObject::connect(m_serviceWatcher.get(), &QDBusServiceWatcher::serviceOwnerChanged,
                     m_serviceWatcher.get(), [this](const QString&, const QString&, const QString& newOwner) {
                         m_available = !newOwner.isEmpty();
                         if (m_availabilityHandler)
                             m_availabilityHandler();
                     });
}

MutterScreenCastDisplay::~MutterScreenCastDisplay() = default;

bool MutterScreenCastDisplay::isUsableHere(const QDBusConnection& sessionBus)
{
    return currentSessionType() == SessionType::wayland && dbus::nameHasOwner(sessionBus, serviceName);
}

QString MutterScreenCastDisplay::unavailableReason() const
{
    return m_available ? QString() : QStringLiteral("GNOME Shell's screen casting is not running");
}

void MutterScreenCastDisplay::setAvailabilityHandler(std::function<void()> handler)
{
    m_availabilityHandler = std::move(handler);
}

std::unique_ptr<VirtualDisplay>
MutterScreenCastDisplay::createDisplay(const VirtualDisplayDescriptor& descriptor)
{
    if (!m_available)
        return nullptr;
    return std::make_unique<MutterVirtualMonitor>(m_sessionBus, m_systemBus, descriptor);
}

} // namespace stayvane
