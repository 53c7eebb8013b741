// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbus/BusConnectionWatch.h"

#include <QDBusConnection>

namespace stayvane {

BusConnectionWatch::BusConnectionWatch(QObject* parent)
    : QObject(parent), m_sessionWasConnected(QDBusConnection::sessionBus().isConnected()),
      m_systemWasConnected(QDBusConnection::systemBus().isConnected())
{
    m_timer.setInterval(checkInterval);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &BusConnectionWatch::check);
    m_timer.start();
}

void BusConnectionWatch::check()
{
    if (m_sessionWasConnected && !QDBusConnection::sessionBus().isConnected()) {
        m_sessionWasConnected = false;
        Q_EMIT lost(QStringLiteral("session"));
    }
    if (m_systemWasConnected && !QDBusConnection::systemBus().isConnected()) {
        m_systemWasConnected = false;
        Q_EMIT lost(QStringLiteral("system"));
    }
}

} // namespace stayvane
