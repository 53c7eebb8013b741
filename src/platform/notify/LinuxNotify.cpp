// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/LinuxNotify.h"

#include "platform/dbus/DBusCall.h"
#include "platform/dbus/DBusTypes.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <cerrno>

namespace stayvane {
namespace {

// Sends desktop notifications over D-Bus and passes the user's reactions back. Each request is an
// asynchronous call whose answer goes through problemWith(), which turns a failure or an answer of
// the wrong type into a text, before the caller's handler gets the result. Signals from the server
// take a separate path: they are subscribed to in the constructor and forwarded to the interaction
// handlers once those are set.
const dbus::Target notifications{QStringLiteral("org.freedesktop.Notifications"),
                                 QStringLiteral("/org/freedesktop/Notifications"),
                                 QStringLiteral("org.freedesktop.Notifications")};

// Has to stay a signed int: Notify takes its timeout as a D-Bus "i", and QtDBus derives the wire
// type from the C++ type.
constexpr int serverDefaultTimeout = -1;

QString errorText(const dbus::CallResult& result)
{
    if (result.status == -ETIMEDOUT)
        return QStringLiteral("The notification server did not answer in time");
    const QString text = result.errorText();
    return text.isEmpty() ? QStringLiteral("No answer from the notification server") : text;
}

// The server's error, or what is wrong with an answer of another type than `signature`;
// nothing for a proper answer.
std::optional<QString> problemWith(const dbus::CallResult& result, QLatin1StringView signature)
{
    if (!result.ok())
        return errorText(result);
    // Checked only after ok(), so that an error reply is reported with its own text and not as a
    // wrong type.
    if (!dbus::hasSignature(result.reply, signature))
        return QStringLiteral("The notification server answered with the wrong type (%1)")
            .arg(dbus::typeMismatch(signature, result.reply.signature()));
    return std::nullopt;
}

} // namespace

LinuxNotify::LinuxNotify(QDBusConnection sessionBus, QString appName, QString appIcon)
    : m_sessionBus(std::move(sessionBus)), m_appName(std::move(appName)), m_appIcon(std::move(appIcon))
{
    // Naming the service makes the bus deliver only what the name's owner sends.
    m_sessionBus.connect(notifications.service, notifications.path, notifications.interface,
                         QStringLiteral("ActionInvoked"), this, SLOT(handleActionInvoked(uint, QString)));
    // Signals that arrive before setInteractionHandlers() are received but dropped, since both
    // handlers are still empty.
    m_sessionBus.connect(notifications.service, notifications.path, notifications.interface,
                         QStringLiteral("NotificationClosed"), this,
                         SLOT(handleNotificationClosed(uint, uint)));
}

void LinuxNotify::requestAuthorization(AuthorizationHandler done)
{
    const QPointer<LinuxNotify> self(this);
    dbus::callAsync(m_sessionBus, notifications, QStringLiteral("GetCapabilities"), {},
                    [self](const dbus::CallResult& result) {
                        if (self && result.ok() && result.hasSignature("as"))
                            self->m_bodyIsMarkup =
                                result.firstArgument().toStringList().contains(QStringLiteral("body-markup"));
                    });
    dbus::callAsync(m_sessionBus, notifications, QStringLiteral("GetServerInformation"), {},
                    [done = std::move(done)](const dbus::CallResult& result) {
                        const std::optional<QString> problem = problemWith(result, QLatin1StringView("ssss"));
                        done(!problem, problem);
                    });
}

void LinuxNotify::post(const QString& title, const QString& body, uint replacesId,
                       const QList<NotificationAction>& actions, bool quiet, PostHandler done)
{
    constexpr uchar lowUrgency = 0;
    const QVariantMap hints = quiet
                                  ? QVariantMap{{QStringLiteral("suppress-sound"), true},
                                                {QStringLiteral("urgency"), QVariant::fromValue(lowUrgency)}}
                                  : QVariantMap{{QStringLiteral("sound-name"), soundName}};
    // The server takes actions as a flat list of key, label pairs.
    QStringList actionList;
    for (const NotificationAction& action : actions)
        actionList << action.key << action.label;
    dbus::callAsync(m_sessionBus, notifications, QStringLiteral("Notify"),
                    {m_appName, replacesId, m_appIcon, title, m_bodyIsMarkup ? body.toHtmlEscaped() : body,
                     actionList, hints, serverDefaultTimeout},
                    [done = std::move(done)](const dbus::CallResult& result) {
                        const std::optional<QString> problem = problemWith(result, QLatin1StringView("u"));
                        done(problem, problem ? 0 : result.firstArgument().toUInt());
                    });
}

void LinuxNotify::setInteractionHandlers(ActionHandler onAction, ClosedHandler onClosed)
{
    // Both handlers are replaced together; passing an empty one switches that kind of signal off.
    m_onAction = std::move(onAction);
    m_onClosed = std::move(onClosed);
}

void LinuxNotify::handleActionInvoked(uint notificationId, const QString& key)
{
    // The identifier is passed on as received, without comparing it with those that post()
    // returned.
    if (m_onAction)
        m_onAction(notificationId, key);
}

void LinuxNotify::handleNotificationClosed(uint notificationId, uint /*reason*/)
{
    // The reason is dropped, so the handler cannot tell a dismissed notification from an expired
    // one.
    if (m_onClosed)
        m_onClosed(notificationId);
}

} // namespace stayvane
