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
    uint32_t findLidSource() override
    {
        calls << QStringLiteral("find");
        return hasSource ? sourceId : 0;
    }
    void releaseLidSource(uint32_t source) override
    {
        calls << QStringLiteral("release source %1").arg(source);
    }
    std::optional<bool> readLidClosed(uint32_t) override
    {
        calls << QStringLiteral("read");
        return closed;
    }
    int subscribe(uint32_t, LidMessageHandler messageHandler, uint32_t& subscription) override
    {
        calls << QStringLiteral("subscribe");
        if (subscriptionStatus != 0)
            return subscriptionStatus;
        handler = std::move(messageHandler);
        subscription = subscriptionId;
        return 0;
    }
    void unsubscribe(uint32_t subscription) override
    {
        calls << QStringLiteral("unsubscribe %1").arg(subscription);
        handler = nullptr;
    }
    int holdLidSwitch() override
    {
        calls << QStringLiteral("hold lid switch");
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
    int subscriptionStatus = 0;
    int lidSwitchStatus = 0;
    bool lidSwitchHeld = false;
    uint32_t sourceId = 7;
    uint32_t subscriptionId = 9;
    LidMessageHandler handler;
    QStringList calls;
};

} // namespace stayvane::test
