// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace stayvane {

// A button on a notification: the key reported when it is chosen, and its text.
struct NotificationAction
{
    QString key;
    QString label;
};

// User notifications (banner, with sound unless quiet). Both operations return at once; their handlers
// run later on the main thread, exactly once.
class NotifyPlatform
{
public:
    using AuthorizationHandler = std::function<void(bool granted, const std::optional<QString>& error)>;
    // The server's identifier of the notification shown (0 with an error).
    using PostHandler = std::function<void(const std::optional<QString>& error, uint notificationId)>;
    // The user chose the action `key` of a shown notification.
    using ActionHandler = std::function<void(uint notificationId, const QString& key)>;
    // A shown notification went away (dismissed, expired or replaced): its actions are gone.
    using ClosedHandler = std::function<void(uint notificationId)>;

    virtual ~NotifyPlatform() = default;

    // Asks whether notifications may be shown; the error text describes a failed question.
    virtual void requestAuthorization(AuthorizationHandler done) = 0;
    // Shows a notification with the given buttons, in place of the one with identifier
    // replacesId where that is still shown (0: a new one); with the default sound, or none
    // and of low urgency when quiet.
    virtual void post(const QString& title, const QString& body, uint replacesId,
                      const QList<NotificationAction>& actions, bool quiet, PostHandler done) = 0;
    // Where the user's answers to shown notifications go, on the main thread.
    virtual void setInteractionHandlers(ActionHandler onAction, ClosedHandler onClosed) = 0;
};

} // namespace stayvane
