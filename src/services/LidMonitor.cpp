// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/LidMonitor.h"

#include "platform/lid/LidPlatform.h"
#include "platform/log/Logger.h"

#include <QMetaObject>
#include <QPointer>

namespace stayvane {
namespace {

void logNoLidSource()
{
    Logger::shared().error(QStringLiteral("No lid state service (UPower or logind) in this session"));
}

} // namespace

LidMonitor::LidMonitor(LidPlatform& lid, QObject* parent) : ObservableObject(parent), m_lid(lid) {}

LidMonitor::~LidMonitor()
{
    stop();
    setHandlesLidSwitch(false);
}

void LidMonitor::start()
{
    m_lidSource = m_lid.findLidSource();
    if (m_lidSource == 0) {
        publish(m_hasLidSource, false);
        logNoLidSource();
        return;
    }

    // Publish the current state before any message arrives.
    updateLidState();

    QPointer<LidMonitor> self(this);
    const int status = m_lid.subscribe(
        m_lidSource,
        [self](LidMessage message) {
            if (self)
                self->handleLidMessage(message);
        },
        m_subscription);
    if (status != 0) {
        m_subscription = 0;
        Logger::shared().error(QStringLiteral("Failed to register clamshell interest notification: ") +
                               QString::number(static_cast<int32_t>(status)));
        return;
    }
    Logger::shared().info(QStringLiteral("Clamshell monitoring started"));
}

void LidMonitor::stop()
{
    if (m_subscription != 0) {
        m_lid.unsubscribe(m_subscription);
        m_subscription = 0;
    }
    if (m_lidSource != 0) {
        m_lid.releaseLidSource(m_lidSource);
        m_lidSource = 0;
    }
    Logger::shared().info(QStringLiteral("Clamshell monitoring stopped"));
}

// The state is re-read after the message has been handled, not inside it.
void LidMonitor::handleLidMessage(LidMessage message)
{
    if (message == LidMessage::sourceUnavailable) {
        publish(m_hasLidSource, false);
        logNoLidSource();
        return;
    }
    if (message == LidMessage::sourceRestarted)
        Logger::shared().info(QStringLiteral("Lid source restarted, reading the lid again"));
    else if (message != LidMessage::stateChanged)
        return;
    if (!m_hasLidSource)
        publish(m_hasLidSource, true);
    QMetaObject::invokeMethod(this, &LidMonitor::updateLidState, Qt::QueuedConnection);
}

void LidMonitor::updateLidState()
{
    if (m_lidSource == 0)
        return;
    const std::optional<bool> isClosed = m_lid.readLidClosed(m_lidSource);
    if (!isClosed)
        return;
    const bool previous = m_isLidClosed;
    publish(m_isLidClosed, *isClosed);
    Q_EMIT lidStatePublished(m_isLidClosed);
    if (m_isLidClosed != previous)
        Logger::shared().info(QStringLiteral("Clamshell state changed: ") +
                              (m_isLidClosed ? QStringLiteral("closed") : QStringLiteral("open")));
}

void LidMonitor::setHandlesLidSwitch(bool value)
{
    if (value == m_handlesLidSwitch)
        return;
    if (!value) {
        m_lid.releaseLidSwitch();
        m_handlesLidSwitch = false;
        Logger::shared().info(QStringLiteral("Lid switch inhibitor released"));
        return;
    }
    const int status = m_lid.holdLidSwitch();
    if (status != 0) {
        Logger::shared().error(QStringLiteral("Failed to take lid switch inhibitor: ") +
                               QString::number(static_cast<int32_t>(status)));
        return;
    }
    m_handlesLidSwitch = true;
    Logger::shared().info(QStringLiteral("Lid switch inhibitor taken"));
}

} // namespace stayvane
