// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log/Logger.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace stayvane {
namespace {

const char* tagOf(LogLevel level)
{
    switch (level) {
    case LogLevel::error:
        return "[ERROR] ";
    case LogLevel::debug:
        return "[DEBUG] ";
    case LogLevel::info:
        break;
    }
    return "[INFO] ";
}

void createDirectories(const std::string& directory)
{
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
}

} // namespace

Logger& Logger::shared()
{
    static Logger instance;
    return instance;
}

Logger::Logger() : m_logDirectory(defaultLogDirectory()), m_logFilePath(m_logDirectory + "/stayvane.log")
{
    createDirectories(m_logDirectory);
}

std::string Logger::defaultLogDirectory()
{
    std::string stateHome;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/')
        stateHome = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0])
        stateHome = std::string(home) + "/.local/state";
    else
        stateHome = "/tmp";
    return stateHome + "/Stayvane/Logs";
}

std::string Logger::formatLine(LogLevel level, std::string_view message, long long unixSeconds)
{
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    const size_t stampLength = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);

    std::string line;
    line.reserve(stampLength + message.size() + 16);
    line += '[';
    line.append(stamp, stampLength);
    line += "] ";
    line += tagOf(level);
    line += message;
    line += '\n';
    return line;
}

void Logger::log(LogLevel level, const QString& message)
{
    const QByteArray utf8 = message.toUtf8();
    const std::string_view text(utf8.constData(), static_cast<size_t>(utf8.size()));
    writeSystemLog(level, text);
    appendToFile(formatLine(level, text, static_cast<long long>(std::time(nullptr))));
}

// One write() of the whole line on an O_APPEND descriptor: lines from several threads
// never interleave inside a line. A deleted file (or folder) is created again.
void Logger::appendToFile(const std::string& line) const
{
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    int fd = ::open(m_logFilePath.c_str(), flags, 0600);
    if (fd < 0 && errno == ENOENT) {
        createDirectories(m_logDirectory);
        fd = ::open(m_logFilePath.c_str(), flags, 0600);
    }
    if (fd < 0)
        return;
    ssize_t written;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    ::close(fd);
}

} // namespace stayvane
