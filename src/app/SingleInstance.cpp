// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include "platform/dbus/DBusCall.h"
#include "platform/files/OwnedFile.h"

#include <QDir>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace stayvane {
namespace {

constexpr uint doNotQueue = 4;
constexpr uint primaryOwner = 1;

bool claimLockFile()
{
    QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (directory.isEmpty())
        directory = QDir::tempPath();
    const QByteArray path =
        (directory + QStringLiteral("/%1-%2.lock").arg(SingleInstance::applicationId).arg(getuid()))
            .toLocal8Bit();
    // Deliberately left open: the lock lasts as long as the process.
    // Never through a link or into another user's file: the folder may be a shared one.
    const int fd = openOwnedFile(path.toStdString(), O_RDWR | O_CREAT);
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

} // namespace

bool SingleInstance::claim()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return claimLockFile();
    const auto result =
        dbus::call(bus,
                   {QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus")},
                   QStringLiteral("RequestName"), {applicationId, doNotQueue});
    if (!result.ok())
        return claimLockFile();
    return result.firstArgument().toUInt() == primaryOwner;
}

} // namespace stayvane
