// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace stayvane {

// What the next start needs to put the audio back as the user had it, kept in the settings:
// the output device a routing replaced (0 for none: no routing, or it ended cleanly) and
// whether the user wants Stayvane's own capture sink.
struct AudioRecovery
{
    uint32_t originalOutputDevice = 0;
    bool captureSinkWanted = false;

    bool operator==(const AudioRecovery&) const = default;
};

} // namespace stayvane
