// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace stayvane {

// Whether the application presents itself as a regular application (its window listed
// in the taskbar and the task switcher) or as an accessory living only in the tray.
enum class ActivationPolicy
{
    regular,
    accessory
};

// Registration of the application to start at login. Only `enabled` counts as registered.
enum class LoginItemStatus
{
    notRegistered,
    enabled,
    requiresApproval,
    notFound
};

// The session-level switches of the application: its activation policy and its login item.
class SessionPlatform
{
public:
    virtual ~SessionPlatform() = default;

    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual ActivationPolicy activationPolicy() const = 0;

    // Read afresh on every call: the login item itself is the only record of it.
    virtual LoginItemStatus loginItemStatus() const = 0;
    // 0 on success; otherwise a negative errno-style status and a readable reason in error.
    virtual int registerLoginItem(QString& error) = 0;
    virtual int unregisterLoginItem(QString& error) = 0;
};

} // namespace stayvane
