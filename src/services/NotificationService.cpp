// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/NotificationService.h"

#include "platform/log/Logger.h"
#include "platform/notify/NotifyPlatform.h"

namespace stayvane {

NotificationService::NotificationService(NotifyPlatform& center, QObject* parent)
    : QObject(parent), m_center(center)
{}

// The answer is only logged: a refusal neither mutes nor blocks later sends.
void NotificationService::requestAuthorization()
{
    m_center.requestAuthorization([](bool granted, const std::optional<QString>& error) {
        if (error)
            Logger::shared().error(QStringLiteral("Notification auth failed: ") + *error);
        else
            Logger::shared().info(QStringLiteral("Notification auth granted: ") +
                                  (granted ? QStringLiteral("true") : QStringLiteral("false")));
    });
}

void NotificationService::send(const QString& title, const QString& body)
{
    if (!m_isEnabled)
        return;
    m_center.post(title, body, [](const std::optional<QString>& error) {
        if (error)
            Logger::shared().error(QStringLiteral("Failed to send notification: ") + *error);
    });
}

} // namespace stayvane
