// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/logind/LogindInhibitor.h"

#include "platform/dbus/DBusCall.h"
#include "platform/log/Logger.h"

#include <QCoreApplication>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QPointer>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace stayvane {
namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");

// The held locks, and one owner watch of logind per bus connection. Main thread only.
std::set<LogindInhibitor*>& heldLocks()
{
    static std::set<LogindInhibitor*> locks;
    return locks;
}

void watchLogind(const QDBusConnection& bus)
{
    static std::map<QString, QPointer<QDBusServiceWatcher>> watchers;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !bus.isConnected())
        return;
    QPointer<QDBusServiceWatcher>& watcher = watchers[bus.name()];
    if (watcher)
        return;
    watcher =
        new QDBusServiceWatcher(logindService, bus, QDBusServiceWatcher::WatchForOwnerChange, application);
    const QString connectionName = bus.name();
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, watcher,
                     [connectionName](const QString&, const QString&, const QString& newOwner) {
                         if (!newOwner.isEmpty())
                             LogindInhibitor::takeAgainAfterRestart(connectionName, newOwner);
                     });
}

} // namespace

LogindInhibitor::~LogindInhibitor()
{
    release();
}

LogindInhibitor::LogindInhibitor(LogindInhibitor&& other) noexcept
{
    moveFrom(other);
}

LogindInhibitor& LogindInhibitor::operator=(LogindInhibitor&& other) noexcept
{
    if (this != &other) {
        release();
        moveFrom(other);
    }
    return *this;
}

void LogindInhibitor::moveFrom(LogindInhibitor& other)
{
    m_fd = std::exchange(other.m_fd, -1);
    m_request = std::exchange(other.m_request, std::nullopt);
    m_restartHandler = std::exchange(other.m_restartHandler, nullptr);
    if (heldLocks().erase(&other) != 0)
        heldLocks().insert(this);
}

int LogindInhibitor::acquire(const QDBusConnection& systemBus, const QString& what, const QString& who,
                             const QString& why, const QString& mode)
{
    release();
    const dbus::Target logind{logindService, QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager")};
    const auto result = dbus::call(systemBus, logind, QStringLiteral("Inhibit"), {what, who, why, mode});
    if (!result.ok())
        return result.status;
    // The reply's descriptor closes with the message, so keep a duplicate of our own.
    const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(result.firstArgument());
    if (descriptor.isValid())
        m_fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0)
        return -EIO;
    m_request = Request{systemBus, what, who, why, mode, result.reply.service()};
    heldLocks().insert(this);
    watchLogind(systemBus);
    return 0;
}

void LogindInhibitor::release()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    m_request.reset();
    heldLocks().erase(this);
}

// The owner change may be one that was still queued when the lock was taken: only locks
// from another owner are taken again. The old descriptor only refers to the logind that is
// gone. Handlers run after every lock was taken again, from copies: a handler may destroy
// the lock it belongs to.
void LogindInhibitor::takeAgainAfterRestart(const QString& connectionName, const QString& newOwner)
{
    std::vector<LogindInhibitor*> locks;
    for (LogindInhibitor* lock : heldLocks())
        if (lock->m_request && lock->m_request->bus.name() == connectionName &&
            lock->m_request->owner != newOwner)
            locks.push_back(lock);
    std::vector<std::pair<RestartHandler, int>> outcomes;
    for (LogindInhibitor* lock : locks) {
        if (!heldLocks().count(lock))
            continue;
        const Request request = *lock->m_request;
        const int status = lock->acquire(request.bus, request.what, request.who, request.why, request.mode);
        if (status == 0)
            Logger::shared().info(
                QStringLiteral("logind restarted: %1 inhibitor taken again").arg(request.what));
        else
            Logger::shared().error(
                QStringLiteral("logind restarted: %1 inhibitor could not be taken again: %2")
                    .arg(request.what)
                    .arg(status));
        if (lock->m_restartHandler)
            outcomes.emplace_back(lock->m_restartHandler, status);
    }
    for (const auto& [handler, status] : outcomes)
        handler(status);
}

} // namespace stayvane
