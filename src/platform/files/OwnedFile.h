// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <sys/types.h>

namespace stayvane {

// Opening files in folders that other users may write to, or that a mistake may have
// pointed elsewhere: the result is a regular file owned by this user, or nothing.
struct OwnedFileOptions
{
    // A symbolic link is followed only where the user's own dotfile setup may have put one
    // (the settings file); the program's own files (log, lock) are never links.
    bool followSymlink = false;
};

// Opens path with flags (O_CLOEXEC is added, and O_NOFOLLOW unless followSymlink) and
// returns the descriptor, or a negative errno-style code: -ELOOP for a link, -EINVAL for
// anything but a regular file (a FIFO, a device), -EPERM for a file of another user. A FIFO
// never blocks the open.
int openOwnedFile(const std::string& path, int flags, mode_t mode = 0600, OwnedFileOptions options = {});

struct ReadResult
{
    std::optional<QByteArray> content; // nothing: the file does not exist or was not read
    int status = 0;                    // why it was not read (see openOwnedFile; -EFBIG too large)
    QString error;                     // the same in words
};

// Reads a whole owned file of at most maxBytes.
ReadResult readOwnedFile(const QString& path, qint64 maxBytes, OwnedFileOptions options = {});

// Creates the missing folders of path with mode 0700; folders that exist keep their mode.
// Returns 0 or a negative errno-style code.
int createPrivateDirectories(const std::string& path);

} // namespace stayvane
