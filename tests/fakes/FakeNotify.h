// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/notify/NotifyPlatform.h"

#include <QList>
#include <QPair>
#include <QTimer>

namespace stayvane::test {

// Records authorisation questions and posted notifications; answers one event-loop turn
// later with what the test set.
class FakeNotify : public NotifyPlatform
{
public:
    void requestAuthorization(AuthorizationHandler done) override
    {
        ++authorizationRequests;
        QTimer::singleShot(0,
                           [done, granted = granted, error = authorizationError] { done(granted, error); });
    }
    void post(const QString& title, const QString& body, uint replacesId,
              const QList<NotificationAction>& actions, bool quiet, PostHandler done) override
    {
        posted.append({title, body});
        postedQuietly.append(quiet);
        postedActions.append(actions);
        replacedIds.append(replacesId);
        const uint id = replacesId ? replacesId : ++lastId;
        QTimer::singleShot(0, [done, error = postError, id] { done(error, error ? 0 : id); });
    }

    // Each call replaces both handlers; chooseAction() and close() do nothing while theirs is
    // empty.
    void setInteractionHandlers(ActionHandler action, ClosedHandler closed) override
    {
        onAction = std::move(action);
        onClosed = std::move(closed);
    }
    // What the server reports when the user chooses a button or closes a notification.
    void chooseAction(uint notificationId, const QString& key) const
    {
        if (onAction)
            onAction(notificationId, key);
    }
    void close(uint notificationId) const
    {
        if (onClosed)
            onClosed(notificationId);
    }

    bool granted = true;
    std::optional<QString> authorizationError;
    std::optional<QString> postError;
    int authorizationRequests = 0;
    QList<QPair<QString, QString>> posted;
    QList<bool> postedQuietly;
    QList<QList<NotificationAction>> postedActions;
    QList<uint> replacedIds;
    ActionHandler onAction;
    ClosedHandler onClosed;
    uint lastId = 0;
};

} // namespace stayvane::test
