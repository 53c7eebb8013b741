// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/OwnedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stayvane {

// Opens files and judges them by the open descriptor rather than by path, so the file that was
// checked is the one that gets used. O_NONBLOCK is there only for the open and is cleared once the
// file has passed, and a descriptor that fails a check is closed before its code is returned.
// readOwnedFile builds on this and turns the codes into words; createPrivateDirectories works on
// its own.
int openOwnedFile(const std::string& path, int flags, mode_t mode, OwnedFileOptions options)
{
    flags |= O_CLOEXEC | O_NONBLOCK;
    if (!options.followSymlink)
        flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -errno;
    struct stat info
    {};
    int status = 0;
    if (::fstat(fd, &info) != 0)
        status = -errno;
    else if (!S_ISREG(info.st_mode))
        status = -EINVAL;
    else if (info.st_uid != ::geteuid())
        status = -EPERM;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        status = -errno;
    if (status != 0) {
        ::close(fd);
        return status;
    }
    return fd;
}

ReadResult readOwnedFile(const QString& path, qint64 maxBytes, OwnedFileOptions options)
{
    const int fd = openOwnedFile(path.toStdString(), O_RDONLY, 0, options);
    // A missing file is no error: content is empty, but status stays 0.
    if (fd == -ENOENT)
        return {};
    const auto failure = [](int status) {
        switch (status) {
        case -ELOOP:
            return QStringLiteral("it is a symbolic link");
        case -EINVAL:
            return QStringLiteral("it is not a regular file");
        case -EPERM:
            return QStringLiteral("it belongs to another user");
        case -EFBIG:
            return QStringLiteral("it is too large");
        default:
            return QString::fromLocal8Bit(std::strerror(-status));
        }
    };
    if (fd < 0)
        return {std::nullopt, fd, failure(fd)};

    QByteArray content;
    char buffer[65536];
    int status = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            status = -errno;
            break;
        }
        if (got == 0)
            break;
        // Checked before appending, so content never exceeds maxBytes; exactly maxBytes still
        // passes.
        if (content.size() + got > maxBytes) {
            status = -EFBIG;
            break;
        }
        content.append(buffer, got);
    }
    ::close(fd);
    if (status != 0)
        return {std::nullopt, status, failure(status)};
    return {std::move(content), 0, {}};
}

int createPrivateDirectories(const std::string& path)
{
    if (path.empty())
        return -EINVAL;
    // Makes one folder per round: "/a/b" gives "/a", then "/a/b". Searching from index 1 skips the
    // root slash.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return -errno;
        if (end == std::string::npos)
            break;
    }
    struct stat info
    {};
    if (::stat(path.c_str(), &info) != 0)
        return -errno;
    // mkdir also answers EEXIST for a plain file, so the last part is checked here.
    return S_ISDIR(info.st_mode) ? 0 : -ENOTDIR;
}

} // namespace stayvane
