// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/logind/LogindInhibitor.h"

#include "platform/dbus/DBusCall.h"
#include "platform/log/Logger.h"
#include "platform/logind/ResumeSignal.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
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

// Holds logind inhibitor locks as open file descriptors and takes them again when logind gets a
// new owner. acquire() sends the request and leaves a shared slot pointing at the lock; the reply
// finds the lock through that slot, and granted() stores the descriptor and enters the lock in
// heldLocks(). From there a service watcher calls takeAgainAfterRestart(), which goes through
// acquire() again. release() clears both the slot and the entry, so a late reply no longer reaches
// a released lock.
const QString logindService = QStringLiteral("org.freedesktop.login1");

// The held locks, and one owner watch of logind per bus connection. Main thread only.
std::set<LogindInhibitor*>& heldLocks()
{
    static std::set<LogindInhibitor*> locks;
    return locks;
}

// Follows logind on one bus connection: a new owner (a restart) and the end of a suspend
// (PrepareForSleep false) each have the held locks looked at again.
class LogindLockWatch : public QObject
{
    Q_OBJECT
public:
    LogindLockWatch(const QDBusConnection& bus, QObject* parent)
        : QObject(parent), m_connectionName(bus.name()),
          m_owners(logindService, bus, QDBusServiceWatcher::WatchForOwnerChange)
    {
        connect(&m_owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    if (!newOwner.isEmpty())
                        LogindInhibitor::takeAgainAfterRestart(m_connectionName, newOwner);
                });
    }

private:
    QString m_connectionName;
    QDBusServiceWatcher m_owners;
    ResumeSignal m_resumes{QDBusConnection(m_connectionName),
                           [this] { LogindInhibitor::checkAfterResume(m_connectionName); }};
};

void watchLogind(const QDBusConnection& bus)
{
    static std::map<QString, QPointer<LogindLockWatch>> watches;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !bus.isConnected())
        return;
    QPointer<LogindLockWatch>& watch = watches[bus.name()];
    if (!watch)
        watch = new LogindLockWatch(bus, application);
}

// Whether logind's list (a(ssssuu)) holds a lock asked for as `request` was.
bool listsLock(const QDBusMessage& reply, const LogindInhibitor::Request& request)
{
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    bool found = false;
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        found = found ||
                (what == request.what && who == request.who && why == request.why && mode == request.mode);
    }
    list.endArray();
    return found;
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
    m_pending = std::exchange(other.m_pending, nullptr);
    // The reply and heldLocks() both refer to the lock by address, so both are switched to the new
    // object; otherwise a reply would be stored in the moved-from one.
    if (m_pending)
        *m_pending = this;
    if (heldLocks().erase(&other) != 0)
        heldLocks().insert(this);
}

void LogindInhibitor::acquire(const QDBusConnection& systemBus, const QString& what, const QString& who,
                              const QString& why, const QString& mode, Done done)
{
    // Drops the old slot too, so the reply to an earlier request finds an expired pointer and its
    // done is not run.
    release();
    const dbus::Target logind{logindService, QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager")};
    m_pending = std::make_shared<LogindInhibitor*>(this);
    const std::weak_ptr<LogindInhibitor*> slot = m_pending;
    Request request{systemBus, what, who, why, mode, QString()};
    dbus::callAsync(
        systemBus, logind, QStringLiteral("Inhibit"), {what, who, why, mode},
        [slot, request, done = std::move(done)](const dbus::CallResult& result) mutable {
            // Released meanwhile: the descriptor closes with the reply.
            const auto self = slot.lock();
            if (!self)
                return;
            LogindInhibitor* lock = *self;
            lock->m_pending.reset();
            int status = result.status;
            QString detail = result.ok() ? QString() : result.errorText();
            int fd = -1;
            // A successful reply that is not exactly one descriptor (signature "h") is turned into
            // -EIO here, rather than counting as a held lock without a descriptor.
            if (result.ok() && !result.hasSignature("h")) {
                status = -EIO;
                detail = QStringLiteral("logind answered Inhibit with type \"%1\", not a file descriptor")
                             .arg(result.reply.signature());
                Logger::shared().error(detail);
            } else if (result.ok()) {
                // The reply's descriptor closes with the message: keep a duplicate.
                const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(result.firstArgument());
                // F_DUPFD_CLOEXEC closes the duplicate in programs this process executes, which
                // would otherwise keep the lock open.
                if (descriptor.isValid())
                    fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
                if (fd < 0) {
                    status = -EIO;
                    detail = QStringLiteral("logind sent no usable file descriptor");
                }
            }
            // The sender's unique name is kept so that takeAgainAfterRestart() can compare it with
            // the new owner.
            request.owner = result.reply.service();
            lock->granted(status, fd, std::move(request), detail, done);
        });
}

// Runs `done` last: it may destroy this lock.
void LogindInhibitor::granted(int status, int fd, Request request, const QString& detail, const Done& done)
{
    if (status == 0) {
        m_fd = fd;
        const QDBusConnection bus = request.bus;
        m_request = std::move(request);
        heldLocks().insert(this);
        watchLogind(bus);
    }
    if (done)
        done(status, detail);
}

void LogindInhibitor::release()
{
    // Setting m_fd to -1 keeps a second release() from closing a descriptor number that has since
    // been reused.
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    m_request.reset();
    m_pending.reset();
    heldLocks().erase(this);
}

// The owner change may be one that was still queued when the lock was taken: only locks
// from another owner are taken again. The old descriptor only refers to the logind that is
// gone.
void LogindInhibitor::takeAgainAfterRestart(const QString& connectionName, const QString& newOwner)
{
    std::vector<LogindInhibitor*> locks;
    for (LogindInhibitor* lock : heldLocks())
        if (lock->m_request && lock->m_request->bus.name() == connectionName &&
            lock->m_request->owner != newOwner)
            locks.push_back(lock);
    for (LogindInhibitor* lock : locks)
        lock->takeAgain(QStringLiteral("logind restarted"));
}

// A suspend may leave logind without some of the locks it granted (a restart while asleep,
// a descriptor lost on the way): each one it no longer lists is taken again. Only locks held
// both when the list was asked for and when it came are looked at.
void LogindInhibitor::checkAfterResume(const QString& connectionName)
{
    std::optional<QDBusConnection> bus;
    for (LogindInhibitor* lock : heldLocks())
        if (lock->m_request && lock->m_request->bus.name() == connectionName)
            bus = lock->m_request->bus;
    if (!bus)
        return;
    const dbus::Target logind{logindService, QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager")};
    const std::set<LogindInhibitor*> asked = heldLocks();
    dbus::callAsync(*bus, logind, QStringLiteral("ListInhibitors"), {},
                    [connectionName, asked](const dbus::CallResult& result) {
                        if (!result.ok() || !result.hasSignature("a(ssssuu)")) {
                            Logger::shared().error(
                                QStringLiteral("resumed: logind's inhibitor list could not be read: %1")
                                    .arg(result.ok() ? -EIO : result.status));
                            return;
                        }
                        std::vector<LogindInhibitor*> lost;
                        for (LogindInhibitor* lock : heldLocks())
                            if (asked.count(lock) != 0 && lock->m_request &&
                                lock->m_request->bus.name() == connectionName &&
                                !listsLock(result.reply, *lock->m_request))
                                lost.push_back(lock);
                        for (LogindInhibitor* lock : lost)
                            lock->takeAgain(QStringLiteral("resumed"));
                    });
}

// The handler runs with the outcome of taking the lock again; it may destroy this lock.
void LogindInhibitor::takeAgain(const QString& occasion)
{
    const Request request = *m_request;
    RestartHandler handler = m_restartHandler;
    acquire(request.bus, request.what, request.who, request.why, request.mode,
            [occasion, what = request.what, handler](int status, const QString&) {
                if (status == 0)
                    Logger::shared().info(QStringLiteral("%1: %2 inhibitor taken again").arg(occasion, what));
                else
                    Logger::shared().error(QStringLiteral("%1: %2 inhibitor could not be taken again: %3")
                                               .arg(occasion, what)
                                               .arg(status));
                if (handler)
                    handler(status);
            });
}

} // namespace stayvane

#include "LogindInhibitor.moc"
