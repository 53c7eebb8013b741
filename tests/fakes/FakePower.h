// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/power/PowerPlatform.h"

#include <QStringList>
#include <functional>
#include <set>

namespace stayvane::test {

// Records every power call; statuses are set by the test.
class FakePower : public PowerPlatform
{
public:
    int createAssertion(PowerAssertionType type, const QString&, uint32_t& id) override
    {
        calls << (type == PowerAssertionType::preventUserIdleDisplaySleep ? QStringLiteral("create display")
                                                                          : QStringLiteral("create system"));
        const int status =
            type == PowerAssertionType::preventUserIdleDisplaySleep ? displayStatus : systemStatus;
        if (status != 0)
            return status;
        id = ++lastId;
        held.insert(id);
        return 0;
    }
    void releaseAssertion(uint32_t id) override
    {
        calls << QStringLiteral("release %1").arg(id);
        held.erase(id);
    }
    int declareUserActivity(const QString&) override
    {
        calls << QStringLiteral("declare");
        return activityStatus;
    }

    void setAssertionLostHandler(std::function<void(uint32_t id)> handler) override
    {
        lostHandler = std::move(handler);
    }
    // The system drops a held assertion for good.
    void loseAssertion(uint32_t id)
    {
        held.erase(id);
        if (lostHandler)
            lostHandler(id);
    }

    std::function<void(uint32_t id)> lostHandler;
    int displayStatus = 0;
    int systemStatus = 0;
    int activityStatus = 0;
    uint32_t lastId = 100;
    std::set<uint32_t> held;
    QStringList calls;
};

} // namespace stayvane::test
