// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace stayvane {

// User notifications (banner with sound). Both operations return at once; their handlers
// run later on the main thread, exactly once.
class NotifyPlatform
{
public:
    using AuthorizationHandler = std::function<void(bool granted, const std::optional<QString>& error)>;
    // The server's identifier of the notification shown (0 with an error).
    using PostHandler = std::function<void(const std::optional<QString>& error, uint notificationId)>;

    virtual ~NotifyPlatform() = default;

    // Asks whether notifications may be shown; the error text describes a failed question.
    virtual void requestAuthorization(AuthorizationHandler done) = 0;
    // Shows a notification with the default sound, in place of the one with identifier
    // replacesId where that is still shown (0: a new one).
    virtual void post(const QString& title, const QString& body, uint replacesId, PostHandler done) = 0;
};

} // namespace stayvane
