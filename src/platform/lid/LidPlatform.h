// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace stayvane {

// What a lid source reports to an interest registration.
enum class LidMessage
{
    stateChanged,      // the lid state may have changed: re-read it
    sourceRestarted,   // the service behind the source restarted: re-read the lid
    sourceUnavailable, // the source found no lid and no service that reports one
    other,             // anything else the source announces
};

using LidMessageHandler = std::function<void(LidMessage)>;

// The lid switch. Identifiers are non-zero while held, 0 meaning none; statuses are 0 or
// negative errno-style codes. Handlers are called on the main thread.
class LidPlatform
{
public:
    virtual ~LidPlatform() = default;

    // The lid source of this session, or 0 when there is none. A source may still be
    // finding out whether there is a lid: it reports sourceUnavailable when there is none.
    virtual uint32_t findLidSource() = 0;
    virtual void releaseLidSource(uint32_t source) = 0;
    // true while the lid is closed; nothing when the source gives no boolean or has not read
    // the lid yet (it sends a stateChanged once it has).
    virtual std::optional<bool> readLidClosed(uint32_t source) = 0;

    // Calls handler once per message the source sends until unsubscribed; on success writes
    // a non-zero subscription.
    virtual int subscribe(uint32_t source, LidMessageHandler handler, uint32_t& subscription) = 0;
    virtual void unsubscribe(uint32_t subscription) = 0;

    // While held, closing the lid is left to the program instead of suspending the machine.
    virtual int holdLidSwitch() = 0;
    virtual void releaseLidSwitch() = 0;
};

} // namespace stayvane
