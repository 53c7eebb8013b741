// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/lid/LidPlatform.h"

#include <QStringList>
#include <cerrno>

namespace stayvane::test {

// A lid whose state and failures the test sets; send() delivers a message like the lid
// source would.
class FakeLid : public LidPlatform
{
public:
    // An id of 0 means that no lid source exists; createNotificationPort uses 0 for failure in the
    // same way.
    uint32_t findLidSource() override
    {
        calls << QStringLiteral("find");
        return hasSource ? sourceId : 0;
    }
    void releaseLidSource(uint32_t source) override
    {
        calls << QStringLiteral("release source %1").arg(source);
    }
    // Answers the same for any source id; an empty optional in closed is passed on as it is.
    std::optional<bool> readLidClosed(uint32_t) override
    {
        calls << QStringLiteral("read");
        return closed;
    }
    uint32_t createNotificationPort() override
    {
        calls << QStringLiteral("create port");
        return portFails ? 0 : portId;
    }
    void destroyNotificationPort(uint32_t port) override
    {
        calls << QStringLiteral("destroy port %1").arg(port);
        // Messages stop with the port, even if the notification itself was not removed first.
        handler = nullptr;
    }
    // The source and port are ignored. A nonzero registrationStatus is returned before the handler
    // is stored, so send() does not reach the refused handler and notifier keeps its old value.
    int addInterestNotification(uint32_t, uint32_t, LidMessageHandler messageHandler,
                                uint32_t& notifier) override
    {
        calls << QStringLiteral("add notification");
        if (registrationStatus != 0)
            return registrationStatus;
        handler = std::move(messageHandler);
        notifier = notifierId;
        return 0;
    }
    void removeInterestNotification(uint32_t notifier) override
    {
        calls << QStringLiteral("remove notification %1").arg(notifier);
        handler = nullptr;
    }
    int holdLidSwitch() override
    {
        calls << QStringLiteral("hold lid switch");
        // A refused hold does not change lidSwitchHeld; only releaseLidSwitch() sets it back to
        // false.
        if (lidSwitchStatus == 0)
            lidSwitchHeld = true;
        return lidSwitchStatus;
    }
    void releaseLidSwitch() override
    {
        calls << QStringLiteral("release lid switch");
        lidSwitchHeld = false;
    }

    // Calls the handler directly, before returning, and does nothing when none is registered.
    void send(LidMessage message)
    {
        if (handler)
            handler(message);
    }

    bool hasSource = true;
    std::optional<bool> closed = false;
    bool portFails = false;
    int registrationStatus = 0;
    int lidSwitchStatus = 0;
    bool lidSwitchHeld = false;
    // The three ids differ so that the call log shows what was released: source 7, port 8,
    // notifier 9.
    uint32_t sourceId = 7;
    uint32_t portId = 8;
    uint32_t notifierId = 9;
    LidMessageHandler handler;
    QStringList calls;
};

} // namespace stayvane::test
