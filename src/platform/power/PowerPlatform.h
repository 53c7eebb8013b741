// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace stayvane {

// What an inhibitor keeps from happening.
enum class InhibitorType
{
    idleDisplaySleep,
    idleSystemSleep,
    lidSwitch, // the machine keeps running with the lid closed
};

// How an inhibitor request ended: status 0 when something holds it, else a negative
// errno-style code; detail says what the platform answered, in its own words.
struct InhibitorOutcome
{
    int status = 0;
    QString detail;
};

// Power management: inhibitors against idle sleep and declarations of user activity.
// Nothing here waits for a service: requests are answered later on the main thread.
class PowerPlatform
{
public:
    using InhibitorDone = std::function<void(const InhibitorOutcome& outcome)>;
    using ActivityDone = std::function<void(int status)>;

    virtual ~PowerPlatform() = default;

    // Starts taking an inhibitor and returns its non-zero identifier at once; the
    // inhibitor is pending until `done` runs (once) with its outcome. A refused inhibitor
    // holds nothing and needs no release. Releasing a pending inhibitor cancels it: `done`
    // never runs, and whatever is granted afterwards is given back at once.
    virtual uint32_t acquireInhibitor(InhibitorType type, const QString& reason, InhibitorDone done) = 0;
    virtual void releaseInhibitor(uint32_t id) = 0;
    // `done` (optional) runs later with 0 or a negative status.
    virtual void declareUserActivity(const QString& name, ActivityDone done) = 0;
    // Called on the main thread with the identifier of a held inhibitor that the system
    // dropped and that could not be taken again (the power service restarted, for
    // example). The identifier is no longer held afterwards.
    virtual void setInhibitorLostHandler(std::function<void(uint32_t id)> handler) = 0;
    // Called on the main thread when a service that grants inhibitors appears (or comes
    // back) on the bus: a refused inhibitor may be granted now.
    virtual void setServiceAppearedHandler(std::function<void()> handler) = 0;
};

} // namespace stayvane
