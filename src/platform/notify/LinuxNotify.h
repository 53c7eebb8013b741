// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/notify/NotifyPlatform.h"

#include <QDBusConnection>

namespace stayvane {

// org.freedesktop.Notifications on the session bus. A notification server that answers
// GetServerInformation counts as permission; every call is asynchronous and bounded.
class LinuxNotify : public NotifyPlatform
{
public:
    static inline const QString soundName = QStringLiteral("message-new-instant");

    LinuxNotify(QDBusConnection sessionBus, QString appName, QString appIcon);

    void requestAuthorization(AuthorizationHandler done) override;
    void post(const QString& title, const QString& body, uint replacesId, PostHandler done) override;

private:
    QDBusConnection m_sessionBus;
    QString m_appName;
    QString m_appIcon;
};

} // namespace stayvane
