// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace stayvane {

enum class OperationMode
{
    automatic,
    manual
};

inline constexpr std::array<OperationMode, 2> allOperationModes{OperationMode::automatic,
                                                                OperationMode::manual};

inline QString rawValue(OperationMode mode)
{
    return mode == OperationMode::automatic ? QStringLiteral("auto") : QStringLiteral("manual");
}

// Only the exact raw values name a mode.
inline std::optional<OperationMode> operationModeFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("auto"))
        return OperationMode::automatic;
    if (raw == QLatin1String("manual"))
        return OperationMode::manual;
    return std::nullopt;
}

} // namespace stayvane
