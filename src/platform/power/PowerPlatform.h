// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace stayvane {

enum class PowerAssertionType
{
    preventUserIdleDisplaySleep,
    preventUserIdleSystemSleep
};

// Power management: assertions against idle sleep and declarations of user activity.
// Statuses are 0 or negative errno-style codes; identifiers are non-zero while held.
class PowerPlatform
{
public:
    virtual ~PowerPlatform() = default;

    // On success returns 0 and writes a non-zero identifier into id.
    virtual int createAssertion(PowerAssertionType type, const QString& reason, uint32_t& id) = 0;
    virtual void releaseAssertion(uint32_t id) = 0;
    virtual int declareUserActivity(const QString& name) = 0;
    // Called on the main thread with the identifier of an assertion that the system dropped
    // and that could not be taken again (the power service restarted, for example). The
    // identifier is no longer held afterwards.
    virtual void setAssertionLostHandler(std::function<void(uint32_t id)> handler) = 0;
};

} // namespace stayvane
