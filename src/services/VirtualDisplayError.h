// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace stayvane {

// Why creating the virtual display failed.
enum class VirtualDisplayError
{
    apiUnavailable,
    creationFailed,
    settingsApplyFailed
};

// The text callers show and log behind their own prefixes.
inline QString description(VirtualDisplayError error)
{
    switch (error) {
    case VirtualDisplayError::apiUnavailable:
        return QStringLiteral("No virtual display backend is available in this session.");
    case VirtualDisplayError::creationFailed:
        return QStringLiteral("Failed to create virtual display.");
    case VirtualDisplayError::settingsApplyFailed:
        return QStringLiteral("Failed to apply virtual display settings.");
    }
    return {};
}

} // namespace stayvane
