// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log/SystemLog.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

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

// journald's native protocol, one datagram per entry: "FIELD=value" lines, or for a value
// holding a newline "FIELD", a newline, its length as 64-bit little-endian and its bytes.
// Spoken here rather than through libsystemd, whose journal client takes more memory than
// the program's whole log needs.
bool sendToJournal(int priority, std::string_view message)
{
    static const int journal = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (journal < 0)
        return false;
    static const sockaddr_un address = [] {
        sockaddr_un socketAddress{};
        socketAddress.sun_family = AF_UNIX;
        std::strcpy(socketAddress.sun_path, "/run/systemd/journal/socket");
        return socketAddress;
    }();

    char header[64];
    const int headerLength = std::snprintf(
        header, sizeof header, "PRIORITY=%d\nSYSLOG_IDENTIFIER=stayvane\nCODE_CATEGORY=app\n", priority);
    const bool multiline = message.find('\n') != std::string_view::npos;
    char messageField[16] = "MESSAGE=";
    size_t messageFieldLength = 8;
    if (multiline) {
        std::memcpy(messageField, "MESSAGE\n", 8);
        uint64_t length = message.size();
        for (int i = 0; i < 8; ++i, length >>= 8)
            messageField[8 + i] = char(length & 0xff);
        messageFieldLength = 16;
    }
    char newline = '\n';
    iovec parts[] = {{header, size_t(headerLength)},
                     {messageField, messageFieldLength},
                     {const_cast<char*>(message.data()), message.size()},
                     {&newline, 1}};
    msghdr datagram{};
    datagram.msg_name = const_cast<sockaddr_un*>(&address);
    datagram.msg_namelen = sizeof address;
    datagram.msg_iov = parts;
    datagram.msg_iovlen = 4;
    return ::sendmsg(journal, &datagram, MSG_NOSIGNAL) >= 0;
}

} // namespace

void writeSystemLog(LogLevel level, std::string_view message)
{
    const int priority = priorityOf(level);
    if (!sendToJournal(priority, message))
        syslog(LOG_USER | priority, "%.*s", int(message.size()), message.data());
}

} // namespace stayvane
