// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbus/BusConnectionWatch.h"

#include <QDBusConnection>
#include <utility>

namespace stayvane {
namespace {

// Sent by libdbus itself, to this process only, when a connection ends. False for a
// connection that never was or has ended already.
bool followDisconnection(QDBusConnection bus, QObject* receiver, const char* slot)
{
    if (!bus.isConnected())
        return false;
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), receiver, slot);
    return bus.isConnected();
}

} // namespace

BusConnectionWatch::BusConnectionWatch(QObject* parent) : QObject(parent)
{
    // One that ended between the two looks was connected: its end is told as it would be.
    const bool sessionWasConnected = QDBusConnection::sessionBus().isConnected();
    const bool systemWasConnected = QDBusConnection::systemBus().isConnected();
    if (!followDisconnection(QDBusConnection::sessionBus(), this, SLOT(sessionDisconnected())) &&
        sessionWasConnected)
        QMetaObject::invokeMethod(this, &BusConnectionWatch::sessionDisconnected, Qt::QueuedConnection);
    if (!followDisconnection(QDBusConnection::systemBus(), this, SLOT(systemDisconnected())) &&
        systemWasConnected)
        QMetaObject::invokeMethod(this, &BusConnectionWatch::systemDisconnected, Qt::QueuedConnection);
}

void BusConnectionWatch::sessionDisconnected()
{
    if (!std::exchange(m_sessionLost, true))
        Q_EMIT lost(QStringLiteral("session"));
}

void BusConnectionWatch::systemDisconnected()
{
    if (!std::exchange(m_systemLost, true))
        Q_EMIT lost(QStringLiteral("system"));
}

} // namespace stayvane
