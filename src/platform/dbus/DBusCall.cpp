// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbus/DBusCall.h"

#include "platform/log/Logger.h"
#include "platform/text/PrintableText.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <cerrno>

namespace stayvane::dbus {

QString CallResult::errorText() const
{
    const QString message = reply.errorMessage();
    return printableText(message.isEmpty() ? reply.errorName() : message, longestMessage);
}

// Makes D-Bus method calls and turns each outcome into a CallResult with an errno-style status.
// The blocking call() checks the connection, then whether the service is in a quiet period, and
// only then sends; callAsync() checks just the connection and hands its result over from the event
// loop. What the bus answers passes through resultOf(), which maps the error name to a code here.
// The quiet periods sit in one process-wide table behind a mutex that call() alone reads and
// writes, so asynchronous calls neither start a quiet period nor are held back by one.
int statusFromErrorName(const QString& errorName)
{
    // Disconnected counts as missing, so a bus lost during a call gives the same -ENOENT as one
    // that was not connected to begin with.
    static const QStringList missing = {
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"),
    };
    static const QStringList refused = {
        QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
        QStringLiteral("org.freedesktop.DBus.Error.AuthFailed"),
        QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
        QStringLiteral("org.freedesktop.portal.Error.NotAllowed"),
    };
    // libdbus reports its own expired timeout as NoReply, so that name has to be here for call()
    // to start a quiet period.
    static const QStringList timedOut = {
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
        QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
    };
    if (missing.contains(errorName))
        return -ENOENT;
    if (refused.contains(errorName))
        return -EACCES;
    if (timedOut.contains(errorName))
        return -ETIMEDOUT;
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.NotSupported"))
        return -ENOTSUP;
    // Everything unlisted ends here, a service's own error names included.
    return -EIO;
}

namespace {

CallResult resultOf(const Target& target, const QString& method, QDBusMessage reply)
{
    CallResult result;
    result.reply = std::move(reply);
    if (result.reply.type() == QDBusMessage::ErrorMessage) {
        result.status = statusFromErrorName(result.reply.errorName());
        Logger::shared().debug(QStringLiteral("D-Bus %1.%2 failed: %3: %4")
                                   .arg(target.interface, method,
                                        printableText(result.reply.errorName(), longestMessage),
                                        printableText(result.reply.errorMessage(), longestMessage)));
    } else if (result.reply.type() != QDBusMessage::ReplyMessage) {
        result.status = -EIO;
    }
    return result;
}

// Remembers, per service name, when blocking calls to it may be tried again.
class UnresponsiveServices
{
public:
    bool isQuiet(const QString& service)
    {
        // Held over lookup and erase together, since another thread's insert could invalidate the
        // iterator in between.
        QMutexLocker lock(&m_mutex);
        const auto found = m_until.constFind(service);
        if (found == m_until.constEnd())
            return false;
        if (!found->hasExpired())
            return true;
        // Expired entries are removed on lookup. After a timeout at 0 s, a call at 3 s is skipped,
        // while one at 6 s gets here and is sent.
        m_until.erase(found);
        return false;
    }

    void timedOut(const QString& service)
    {
        QMutexLocker lock(&m_mutex);
        // Replaces an earlier deadline, so another timeout starts the full period again.
        m_until.insert(service, QDeadlineTimer(unresponsiveQuietMs));
    }

private:
    QMutex m_mutex;
    QHash<QString, QDeadlineTimer> m_until;
};

UnresponsiveServices& unresponsiveServices()
{
    static UnresponsiveServices services;
    return services;
}

} // namespace

CallResult call(const QDBusConnection& bus, const Target& target, const QString& method,
                const QVariantList& arguments, int timeoutMs)
{
    // The early returns below leave the reply a default message: errorText() is then empty and
    // only the status tells what happened.
    CallResult result;
    if (!bus.isConnected()) {
        Logger::shared().debug(
            QStringLiteral("D-Bus %1.%2: bus not connected").arg(target.interface, method));
        result.status = -ENOENT;
        return result;
    }
    if (unresponsiveServices().isQuiet(target.service)) {
        Logger::shared().debug(QStringLiteral("D-Bus %1.%2 skipped: %3 did not answer just now")
                                   .arg(target.interface, method, target.service));
        result.status = -ETIMEDOUT;
        return result;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall(target.service, target.path, target.interface, method);
    message.setArguments(arguments);
    result = resultOf(target, method, bus.call(message, QDBus::Block, timeoutMs));
    // Keyed by service alone, so a timeout on one object holds back blocking calls to the
    // service's other objects too.
    if (result.status == -ETIMEDOUT)
        unresponsiveServices().timedOut(target.service);
    return result;
}

void callAsync(const QDBusConnection& bus, const Target& target, const QString& method,
               const QVariantList& arguments, std::function<void(const CallResult&)> done)
{
    if (!bus.isConnected()) {
        Logger::shared().debug(
            QStringLiteral("D-Bus %1.%2: bus not connected").arg(target.interface, method));
        CallResult result;
        result.status = -ENOENT;
        result.reply = QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                                 QStringLiteral("Not connected to D-Bus"));
        // Queued, so that `done` runs after this function has returned, just as it does for a real
        // answer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, result] { done(result); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall(target.service, target.path, target.interface, method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, desktopServiceTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, target, method, done = std::move(done)] {
                         // Deleted later because this lambda runs inside the watcher's own signal
                         // and belongs to that connection.
                         watcher->deleteLater();
                         done(resultOf(target, method, watcher->reply()));
                     });
}

void callNoReply(const QDBusConnection& bus, const Target& target, const QString& method,
                 const QVariantList& arguments)
{
    if (!bus.isConnected())
        return;
    QDBusMessage message =
        QDBusMessage::createMethodCall(target.service, target.path, target.interface, method);
    message.setArguments(arguments);
    // A service that is not running holds nothing to release, so the bus must not start it for
    // this message.
    message.setAutoStartService(false);
    bus.send(message);
}

// A failed call also gives false, so false does not prove that the name is free.
bool nameHasOwner(const QDBusConnection& bus, const QString& name)
{
    const CallResult result =
        call(bus,
             {QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
              QStringLiteral("org.freedesktop.DBus")},
             QStringLiteral("NameHasOwner"), {name});
    return result.ok() && result.firstArgument().toBool();
}

} // namespace stayvane::dbus
