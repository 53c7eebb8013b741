// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/powersource/PowerSourcePlatform.h"

#include <mutex>

namespace stayvane {

// The power source's last state, for readers on another thread (the system monitor samples
// on one of its own).
class PowerSourceSnapshot
{
public:
    void set(const PowerSourceState& state)
    {
        const std::lock_guard lock(m_mutex);
        m_state = state;
    }
    PowerSourceState get() const
    {
        const std::lock_guard lock(m_mutex);
        return m_state;
    }

private:
    mutable std::mutex m_mutex;
    PowerSourceState m_state;
};

} // namespace stayvane
