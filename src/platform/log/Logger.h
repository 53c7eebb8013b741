// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/log/SystemLog.h"

#include <QString>
#include <string>

namespace stayvane {

// The process-wide logger. Every line goes to the desktop's log and is appended to
// $XDG_STATE_HOME/Stayvane/Logs/stayvane.log as "[timestamp] [LEVEL] message".
class Logger
{
public:
    static Logger& shared();

    void info(const QString& message) { log(LogLevel::info, message); }
    void error(const QString& message) { log(LogLevel::error, message); }
    void debug(const QString& message) { log(LogLevel::debug, message); }

    const std::string& logFilePath() const { return m_logFilePath; }

    // Builds one file line; the timestamp is UTC with whole seconds.
    static std::string formatLine(LogLevel level, std::string_view message, long long unixSeconds);
    static std::string defaultLogDirectory();

private:
    Logger();
    void log(LogLevel level, const QString& message);
    void appendToFile(const std::string& line) const;

    std::string m_logDirectory;
    std::string m_logFilePath;
};

} // namespace stayvane
