// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace stayvane {

// Whether the application's windows are listed in the taskbar and the task switcher, or
// the application lives only in the tray.
enum class TaskbarListing
{
    listed,
    hidden
};

// Registration of the application to start at login. Only `enabled` counts as registered.
enum class LoginItemStatus
{
    notRegistered,
    enabled,
    requiresApproval,
    notFound
};

// The session-level switches of the application: its taskbar listing and its login item.
class SessionPlatform
{
public:
    virtual ~SessionPlatform() = default;

    virtual void setTaskbarListing(TaskbarListing listing) = 0;
    virtual TaskbarListing taskbarListing() const = 0;

    // Read afresh on every call: the login item itself is the only record of it.
    virtual LoginItemStatus loginItemStatus() const = 0;
    // 0 on success; otherwise a negative errno-style status and a readable reason in error.
    virtual int registerLoginItem(QString& error) = 0;
    virtual int unregisterLoginItem(QString& error) = 0;
};

} // namespace stayvane
