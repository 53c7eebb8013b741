// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log/Logger.h"

#include "platform/files/OwnedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stayvane {
namespace {

// Sends each message to the system log and appends it as a line to a size-limited file. Qt's
// messages enter through writeQtMessage() and join the program's own at Logger::shared(); log()
// passes the unescaped text to writeSystemLog(), then escapes it, has formatLine() add time and
// level, and gives the line to appendToFile(). The paths are fixed when the shared logger is first
// used. A mutex guards the file work and the flag that limits failure reports to one.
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

// Accepts the null that getenv() gives for an unset variable; an empty or relative value fails
// too, so the log folder never depends on the working directory.
bool isAbsolute(const char* path)
{
    return path && path[0] == '/';
}

void writeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QString text = message;
    // Text from a named category gets the name as a prefix, such as "qt.dbus: text"; a null
    // category or Qt's "default" adds nothing.
    if (context.category && std::strcmp(context.category, "default") != 0)
        text = QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
    switch (type) {
    case QtDebugMsg:
        Logger::shared().debug(text);
        break;
    // Qt warns about much that does not stop the program (a tray signal missing on one
    // platform): only its critical messages are errors.
    case QtInfoMsg:
    case QtWarningMsg:
        Logger::shared().info(text);
        break;
    case QtCriticalMsg:
        Logger::shared().error(text);
        break;
    case QtFatalMsg:
        Logger::shared().error(text);
        std::abort();
    }
}

} // namespace

Logger& Logger::shared()
{
    static Logger instance;
    return instance;
}

Logger::Logger() : m_logDirectory(defaultLogDirectory())
{
    // Without a folder the path stays empty, which appendToFile() tests for; joining anyway would
    // give /stayvane.log in the root folder.
    if (!m_logDirectory.empty())
        m_logFilePath = m_logDirectory + "/stayvane.log";
}

std::string Logger::defaultLogDirectory()
{
    std::string stateHome;
    // The first absolute value wins: with XDG_STATE_HOME unset and HOME=/home/u the result is
    // /home/u/.local/state/Stayvane/Logs.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); isAbsolute(xdg))
        stateHome = xdg;
    else if (const char* home = std::getenv("HOME"); isAbsolute(home))
        stateHome = std::string(home) + "/.local/state";
    else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); isAbsolute(runtime))
        stateHome = runtime;
    else
        return {};
    return stateHome + "/Stayvane/Logs";
}

void Logger::installQtMessageHandler()
{
    qInstallMessageHandler(writeQtMessage);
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

QString Logger::escapeControlCharacters(const QString& message)
{
    // Tests single UTF-16 units; surrogates lie outside these ranges, so characters stored as
    // pairs are copied intact.
    const auto isControl = [](char16_t c) {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    };
    if (std::none_of(message.cbegin(), message.cend(), [&](QChar c) { return isControl(c.unicode()); }))
        return message;
    QString escaped;
    escaped.reserve(message.size() + 16);
    for (const QChar c : message) {
        const char16_t code = c.unicode();
        if (!isControl(code))
            escaped += c;
        else if (code == '\n')
            escaped += QLatin1String("\\n");
        else if (code == '\r')
            escaped += QLatin1String("\\r");
        else if (code == '\t')
            escaped += QLatin1String("\\t");
        else if (code < 0x100)
            escaped += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        else
            escaped += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}

void Logger::log(LogLevel level, const QString& message)
{
    const std::lock_guard lock(m_fileMutex);
    const LogRateLimit::Verdict verdict = m_rateLimit.admit(message, LogRateLimit::Clock::now());
    for (const QString& note : verdict.notes)
        write(LogLevel::info, note);
    if (verdict.write)
        write(level, message);
}

// The journal keeps each message as one field, so only the file needs the escapes.
void Logger::write(LogLevel level, const QString& message)
{
    const auto cut = [](QString text) {
        if (text.size() > longestMessage) {
            text.truncate(longestMessage - 1);
            text += QChar(0x2026);
        }
        return text;
    };
    const QString shown = cut(message.left(longestMessage + 1));
    const QByteArray utf8 = shown.toUtf8();
    writeSystemLog(level, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    const QByteArray escaped = cut(escapeControlCharacters(shown)).toUtf8();
    appendToFile(formatLine(level, std::string_view(escaped.constData(), static_cast<size_t>(escaped.size())),
                            static_cast<long long>(std::time(nullptr))));
}

// The file must be this user's own regular file, never a link someone planted; a deleted
// file (or folder) is created again.
int Logger::openLogFile()
{
    const int flags = O_WRONLY | O_APPEND | O_CREAT;
    int fd = openOwnedFile(m_logFilePath, flags);
    // With O_CREAT set, ENOENT points to a missing folder, so the folder is made and the open is
    // tried once more.
    if (fd == -ENOENT && createPrivateDirectories(m_logDirectory) == 0)
        fd = openOwnedFile(m_logFilePath, flags);
    return fd;
}

// Each file moves one place on: stayvane.log to .1, .1 to .2, the oldest is dropped.
void Logger::rotate()
{
    for (int generation = oldFiles; generation > 1; --generation)
        ::rename((m_logFilePath + '.' + std::to_string(generation - 1)).c_str(),
                 (m_logFilePath + '.' + std::to_string(generation)).c_str());
    ::rename(m_logFilePath.c_str(), (m_logFilePath + ".1").c_str());
}

// One write() of the whole line on an O_APPEND descriptor, under the lock (taken by log())
// so that the size check and the rotation see every line of every thread.
void Logger::appendToFile(const std::string& line)
{
    if (m_logFilePath.empty()) {
        if (!m_openFailureReported)
            std::fputs("stayvane: no folder for the log file (XDG_STATE_HOME, HOME and XDG_RUNTIME_DIR are "
                       "unset); logging to the system log only\n",
                       stderr);
        m_openFailureReported = true;
        return;
    }
    int fd = openLogFile();
    struct stat info
    {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_size > 0 &&
        info.st_size + static_cast<off_t>(line.size()) > maxFileSize) {
        ::close(fd);
        rotate();
        fd = openLogFile();
    }
    if (fd < 0) {
        if (!m_openFailureReported) {
            m_openFailureReported = true;
            std::fprintf(stderr, "stayvane: cannot open the log file %s: %s\n", m_logFilePath.c_str(),
                         fd == -EINVAL  ? "not a regular file"
                         : fd == -EPERM ? "it belongs to another user"
                                        : std::strerror(-fd));
        }
        return;
    }
    ssize_t written;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    ::close(fd);
}

} // namespace stayvane
