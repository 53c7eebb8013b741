// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/LinuxNotify.h"

#include "platform/dbus/DBusCall.h"
#include "platform/dbus/DBusTypes.h"

#include <QStringList>
#include <QVariantMap>
#include <cerrno>

namespace stayvane {
namespace {

const dbus::Target notifications{QStringLiteral("org.freedesktop.Notifications"),
                                 QStringLiteral("/org/freedesktop/Notifications"),
                                 QStringLiteral("org.freedesktop.Notifications")};

constexpr int serverDefaultTimeout = -1;

QString errorText(const dbus::CallResult& result)
{
    if (result.status == -ETIMEDOUT)
        return QStringLiteral("The notification server did not answer in time");
    const QString message = result.reply.errorMessage();
    if (!message.isEmpty())
        return message;
    const QString name = result.reply.errorName();
    return name.isEmpty() ? QStringLiteral("No answer from the notification server") : name;
}

// The server's error, or what is wrong with an answer of another type than `signature`;
// nothing for a proper answer.
std::optional<QString> problemWith(const dbus::CallResult& result, QLatin1StringView signature)
{
    if (!result.ok())
        return errorText(result);
    if (!dbus::hasSignature(result.reply, signature))
        return QStringLiteral("The notification server answered with the wrong type (%1)")
            .arg(dbus::typeMismatch(signature, result.reply.signature()));
    return std::nullopt;
}

} // namespace

LinuxNotify::LinuxNotify(QDBusConnection sessionBus, QString appName, QString appIcon)
    : m_sessionBus(std::move(sessionBus)), m_appName(std::move(appName)), m_appIcon(std::move(appIcon))
{}

void LinuxNotify::requestAuthorization(AuthorizationHandler done)
{
    dbus::callAsync(m_sessionBus, notifications, QStringLiteral("GetServerInformation"), {},
                    [done = std::move(done)](const dbus::CallResult& result) {
                        const std::optional<QString> problem = problemWith(result, QLatin1StringView("ssss"));
                        done(!problem, problem);
                    });
}

void LinuxNotify::post(const QString& title, const QString& body, uint replacesId, PostHandler done)
{
    const QVariantMap hints{{QStringLiteral("sound-name"), soundName}};
    dbus::callAsync(
        m_sessionBus, notifications, QStringLiteral("Notify"),
        {m_appName, replacesId, m_appIcon, title, body, QStringList(), hints, serverDefaultTimeout},
        [done = std::move(done)](const dbus::CallResult& result) {
            const std::optional<QString> problem = problemWith(result, QLatin1StringView("u"));
            done(problem, problem ? 0 : result.firstArgument().toUInt());
        });
}

} // namespace stayvane
