// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/AtomicFile.h"

#include <QSaveFile>
#include <cerrno>

namespace stayvane {
namespace {

int statusOf(const QSaveFile& file, int savedErrno)
{
    if (file.error() == QFileDevice::PermissionsError || savedErrno == EACCES || savedErrno == EPERM)
        return -EACCES;
    if (savedErrno == ENOSPC || savedErrno == EDQUOT)
        return -ENOSPC;
    if (savedErrno == EROFS)
        return -EROFS;
    return -EIO;
}

} // namespace

int writeFileAtomically(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions,
                        QString& error)
{
    QSaveFile file(path);
    errno = 0;
    // QSaveFile buffers: a full disk shows only at flush(), and commit() alone would rename
    // a short temporary file over the old one.
    bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(permissions);
    written = written && file.write(data) == data.size() && file.flush();
    const int writeErrno = errno;
    if (written && file.commit())
        return 0;
    const int savedErrno = written ? errno : writeErrno;
    error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    const int status = statusOf(file, savedErrno);
    file.cancelWriting();
    return status;
}

} // namespace stayvane
