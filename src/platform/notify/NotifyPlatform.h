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
    using PostHandler = std::function<void(const std::optional<QString>& error)>;

    virtual ~NotifyPlatform() = default;

    // Asks whether notifications may be shown; the error text describes a failed question.
    virtual void requestAuthorization(AuthorizationHandler done) = 0;
    // Shows one new notification that replaces no other, with the default sound.
    virtual void post(const QString& title, const QString& body, PostHandler done) = 0;
};

} // namespace stayvane
