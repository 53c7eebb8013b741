// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace stayvane {

enum class LogLevel
{
    info,
    error,
    debug
};

// The desktop's own log (journald, or syslog where journald is absent).
void writeSystemLog(LogLevel level, std::string_view message);

} // namespace stayvane
