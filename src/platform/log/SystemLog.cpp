// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log/SystemLog.h"

#include <string>
#include <syslog.h>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace stayvane {
namespace {

// Maps a log level to a syslog priority and sends the message to the journal, or to syslog() when
// the journal call returns an error.
int priorityOf(LogLevel level)
{
    switch (level) {
    case LogLevel::error:
        return LOG_ERR;
    case LogLevel::debug:
        return LOG_DEBUG;
    case LogLevel::info:
        break;
    }
    return LOG_INFO;
}

} // namespace

void writeSystemLog(LogLevel level, std::string_view message)
{
    const int priority = priorityOf(level);
    // The view need not end in a null byte, which both %s formats rely on, so the text is copied
    // first.
    const std::string text(message);
    const int rc = sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%i", priority,
                                   "SYSLOG_IDENTIFIER=stayvane", "CODE_CATEGORY=app", nullptr);
    if (rc < 0)
        syslog(LOG_USER | priority, "%s", text.c_str());
}

} // namespace stayvane
