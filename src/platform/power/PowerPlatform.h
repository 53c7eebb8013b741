// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace stayvane {

enum class PowerAssertionType
{
    preventUserIdleDisplaySleep,
    preventUserIdleSystemSleep,
    preventLidSleep, // the machine keeps running with the lid closed
};

// How an assertion request ended: status 0 when something holds it, else a negative
// errno-style code; detail says what the platform answered, in its own words.
struct AssertionOutcome
{
    int status = 0;
    QString detail;
};

// Power management: assertions against idle sleep and declarations of user activity.
// Nothing here waits for a service: requests are answered later on the main thread.
class PowerPlatform
{
public:
    using AssertionDone = std::function<void(const AssertionOutcome& outcome)>;
    using ActivityDone = std::function<void(int status)>;

    virtual ~PowerPlatform() = default;

    // Starts taking an assertion and returns its non-zero identifier at once; the
    // assertion is pending until `done` runs (once) with its outcome. A refused assertion
    // holds nothing and needs no release. Releasing a pending assertion cancels it: `done`
    // never runs, and whatever is granted afterwards is given back at once.
    virtual uint32_t createAssertion(PowerAssertionType type, const QString& reason, AssertionDone done) = 0;
    virtual void releaseAssertion(uint32_t id) = 0;
    // `done` (optional) runs later with 0 or a negative status.
    virtual void declareUserActivity(const QString& name, ActivityDone done) = 0;
    // Called on the main thread with the identifier of a held assertion that the system
    // dropped and that could not be taken again (the power service restarted, for
    // example). The identifier is no longer held afterwards.
    virtual void setAssertionLostHandler(std::function<void(uint32_t id)> handler) = 0;
    // Called on the main thread when a service that grants assertions appears (or comes
    // back) on the bus: a refused assertion may be granted now.
    virtual void setServiceAppearedHandler(std::function<void()> handler) = 0;
};

} // namespace stayvane
