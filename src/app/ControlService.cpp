// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ControlService.h"

#include "app/ActivationTimer.h"
#include "app/AppState.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace stayvane {

ControlService::ControlService(AppState& appState, QObject* parent)
    : QObject(parent), m_appState(appState), m_lastActive(appState.isActive())
{
    // AppState announces before storing; look at the new value one turn later.
    connect(&m_appState, &ObservableObject::willChange, this, &ControlService::announceIfChanged,
            Qt::QueuedConnection);
}

bool ControlService::exportOnSessionBus()
{
    return QDBusConnection::sessionBus().registerObject(QString::fromLatin1(objectPath), this,
                                                        QDBusConnection::ExportScriptableSlots |
                                                            QDBusConnection::ExportAllProperties);
}

bool ControlService::active() const
{
    return m_appState.isActive();
}

uint ControlService::remainingSeconds() const
{
    const auto remaining = m_appState.activationTimer().remaining();
    return remaining ? static_cast<uint>(remaining->count()) : 0;
}

void ControlService::Activate()
{
    m_appState.activate();
}

void ControlService::ActivateFor(uint seconds)
{
    if (seconds == 0)
        return;
    m_appState.activateFor(std::chrono::seconds(seconds));
}

void ControlService::Deactivate()
{
    m_appState.deactivate();
}

void ControlService::Toggle()
{
    if (m_appState.isActive())
        m_appState.deactivate();
    else
        m_appState.activate();
}

void ControlService::ShowPanel()
{
    Q_EMIT showPanelRequested();
}

void ControlService::announceIfChanged()
{
    const bool isActive = m_appState.isActive();
    if (isActive == m_lastActive)
        return;
    m_lastActive = isActive;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(interfaceName) << QVariantMap{{QStringLiteral("Active"), isActive}}
           << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace stayvane
