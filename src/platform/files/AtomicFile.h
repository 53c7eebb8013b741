// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace stayvane {

// Replaces the file at path with data through a temporary file and a rename, so that a
// reader sees either the old content or the new one. A failed write, flush or rename (a
// full or read-only disk) leaves the old file byte for byte and removes the temporary
// file. A symbolic link at path is followed: the file it points to is replaced.
// Returns 0 or a negative errno-style code (-EACCES refused, -ENOSPC full, -EIO otherwise);
// error describes a failure.
int writeFileAtomically(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions,
                        QString& error);

} // namespace stayvane
