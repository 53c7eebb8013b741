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
    void post(const QString& title, const QString& body, uint replacesId, PostHandler done) override
    {
        posted.append({title, body});
        replacedIds.append(replacesId);
        const uint id = replacesId ? replacesId : ++lastId;
        QTimer::singleShot(0, [done, error = postError, id] { done(error, error ? 0 : id); });
    }

    bool granted = true;
    std::optional<QString> authorizationError;
    std::optional<QString> postError;
    int authorizationRequests = 0;
    QList<QPair<QString, QString>> posted;
    QList<uint> replacedIds;
    uint lastId = 0;
};

} // namespace stayvane::test
