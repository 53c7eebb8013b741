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
