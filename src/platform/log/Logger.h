// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/log/LogRateLimit.h"
#include "platform/log/SystemLog.h"

#include <QString>
#include <mutex>
#include <string>

namespace stayvane {

// The process-wide logger. Every line goes to the desktop's log and is appended to
// $XDG_STATE_HOME/Stayvane/Logs/stayvane.log as "[timestamp] [LEVEL] message". The file
// is kept under maxFileSize by moving it to stayvane.log.1 once it is full, the older ones
// to .2 and so on up to oldFiles of them. A message is cut at longestMessage characters,
// and a source of lines that floods the log is held back (see LogRateLimit).
class Logger
{
public:
    static constexpr long long maxFileSize = 1 << 20;
    static constexpr int oldFiles = 3;
    static constexpr qsizetype longestMessage = 2000;

    static Logger& shared();

    void info(const QString& message) { log(LogLevel::info, message); }
    void error(const QString& message) { log(LogLevel::error, message); }
    void debug(const QString& message) { log(LogLevel::debug, message); }

    // Empty when there is no folder of this user's own to write to.
    const std::string& logFilePath() const { return m_logFilePath; }

    // Builds one file line; the timestamp is UTC with whole seconds.
    static std::string formatLine(LogLevel level, std::string_view message, long long unixSeconds);
    // Control characters (C0, DEL, C1, line and paragraph separators) become visible escapes,
    // so that no text from outside can start a line of its own.
    static QString escapeControlCharacters(const QString& message);
    // $XDG_STATE_HOME, else ~/.local/state, else $XDG_RUNTIME_DIR; empty without any.
    static std::string defaultLogDirectory();
    // Qt's own warnings and errors become lines of this log.
    static void installQtMessageHandler();

private:
    Logger();
    void log(LogLevel level, const QString& message);
    void write(LogLevel level, const QString& message);
    void appendToFile(const std::string& line);
    void rotate();
    int openLogFile();

    std::string m_logDirectory;
    std::string m_logFilePath;
    std::mutex m_fileMutex;
    bool m_openFailureReported = false;
    LogRateLimit m_rateLimit;
};

} // namespace stayvane
