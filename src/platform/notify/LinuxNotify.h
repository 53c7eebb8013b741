// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/notify/NotifyPlatform.h"

#include <QDBusConnection>
#include <QObject>

namespace stayvane {

// org.freedesktop.Notifications on the session bus. A notification server that answers
// GetServerInformation counts as permission; every call is asynchronous and bounded. The
// server's ActionInvoked and NotificationClosed signals are taken only from the owner of
// the server's name. Bodies are plain text: escaped for a server that reads them as markup
// (its capabilities list "body-markup"; assumed until it has said otherwise).
class LinuxNotify : public QObject, public NotifyPlatform
{
    Q_OBJECT
public:
    static inline const QString soundName = QStringLiteral("message-new-instant");

    LinuxNotify(QDBusConnection sessionBus, QString appName, QString appIcon);

    void requestAuthorization(AuthorizationHandler done) override;
    void post(const QString& title, const QString& body, uint replacesId,
              const QList<NotificationAction>& actions, bool quiet, PostHandler done) override;
    void setInteractionHandlers(ActionHandler onAction, ClosedHandler onClosed) override;

private Q_SLOTS:
    void handleActionInvoked(uint notificationId, const QString& key);
    void handleNotificationClosed(uint notificationId, uint reason);

private:
    QDBusConnection m_sessionBus;
    QString m_appName;
    QString m_appIcon;
    ActionHandler m_onAction;
    ClosedHandler m_onClosed;
    bool m_bodyIsMarkup = true;
};

} // namespace stayvane
