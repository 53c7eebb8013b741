// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/session/SessionPlatform.h"

#include <QStringList>

namespace stayvane::test {

// Keeps the taskbar listing and the login item in memory; failures are set by the test.
class FakeSession : public SessionPlatform
{
public:
    void setTaskbarListing(TaskbarListing value) override
    {
        listing = value;
        ++listingCalls;
    }
    TaskbarListing taskbarListing() const override { return listing; }

    LoginItemStatus loginItemStatus() const override { return status; }
    int registerLoginItem(QString& error) override
    {
        // Recorded before the failure check, so a refused attempt shows up in calls as well.
        calls << QStringLiteral("register");
        if (failure != 0) {
            error = failureText;
            return failure;
        }
        // The outcome is taken from statusAfterRegister, so a test can let registration return 0
        // and still end in a status other than enabled.
        status = statusAfterRegister;
        return 0;
    }
    int unregisterLoginItem(QString& error) override
    {
        calls << QStringLiteral("unregister");
        if (failure != 0) {
            error = failureText;
            return failure;
        }
        status = LoginItemStatus::notRegistered;
        return 0;
    }

    TaskbarListing listing = TaskbarListing::listed;
    int listingCalls = 0;
    LoginItemStatus status = LoginItemStatus::notRegistered;
    LoginItemStatus statusAfterRegister = LoginItemStatus::enabled;
    // Shared by both login item methods: while nonzero, each returns it with failureText and
    // leaves status as it was.
    int failure = 0;
    QString failureText = QStringLiteral("refused");
    QStringList calls;
};

} // namespace stayvane::test
