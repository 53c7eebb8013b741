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
    void post(const QString& title, const QString& body, PostHandler done) override
    {
        posted.append({title, body});
        QTimer::singleShot(0, [done, error = postError] { done(error); });
    }

    bool granted = true;
    std::optional<QString> authorizationError;
    std::optional<QString> postError;
    int authorizationRequests = 0;
    QList<QPair<QString, QString>> posted;
};

} // namespace stayvane::test
