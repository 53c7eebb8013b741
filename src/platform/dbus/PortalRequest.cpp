// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbus/PortalRequest.h"

#include "platform/dbus/DBusTypes.h"
#include "platform/log/Logger.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QPointer>
#include <algorithm>
#include <cerrno>

namespace stayvane {
namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const auto responseSignature = QLatin1StringView("ua{sv}");

QString freshToken()
{
    static uint counter = 0;
    return QStringLiteral("stayvane%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace

QString PortalRequest::requestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

PortalRequest::PortalRequest(const QDBusConnection& bus, Answered answered, Wait wait)
    : m_bus(bus), m_token(freshToken()), m_answered(std::move(answered))
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(dbus::desktopServiceTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        finish({-ETIMEDOUT, QStringLiteral("no answer"), {}, std::nullopt});
    });
    if (wait == Wait::forTheService)
        m_timeout.start();
}

PortalRequest::~PortalRequest()
{
    for (const QString& path : std::as_const(m_paths))
        m_bus.disconnect(m_service, path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(handleResponse(QDBusMessage)));
}

void PortalRequest::send(const dbus::Target& target, const QString& method, QVariantList arguments,
                         QVariantMap options)
{
    m_service = target.service;
    subscribe(requestPath(m_bus, m_token));
    options.insert(QStringLiteral("handle_token"), m_token);
    arguments.append(options);
    const QPointer<PortalRequest> self(this);
    const QDBusConnection bus = m_bus;
    const QString service = m_service;
    dbus::callAsync(m_bus, target, method, arguments, [self, bus, service](const dbus::CallResult& result) {
        const bool typed = result.ok() && result.hasSignature("o");
        const QString path =
            typed ? qvariant_cast<QDBusObjectPath>(result.firstArgument()).path() : QString();
        if (!self) {
            // Given up on meanwhile: nobody follows the request it names.
            if (typed)
                dbus::callNoReply(bus, {service, path, requestInterface}, QStringLiteral("Close"));
            return;
        }
        if (typed) {
            // Portals older than handle_token name another path; a request answered already
            // is closed there too.
            self->subscribe(path);
            return;
        }
        if (!self->m_answered)
            return;
        self->close();
        self->finish({result.ok() ? -EIO : result.status,
                      result.ok() ? dbus::typeMismatch(QLatin1StringView("o"), result.reply.signature())
                                  : result.errorText(),
                      {},
                      result});
    });
}

void PortalRequest::subscribe(const QString& path)
{
    if (m_paths.contains(path))
        return;
    m_paths << path;
    m_bus.connect(m_service, path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(handleResponse(QDBusMessage)));
}

void PortalRequest::close()
{
    m_timeout.stop();
    for (const QString& path : std::as_const(m_paths))
        dbus::callNoReply(m_bus, {m_service, path, requestInterface}, QStringLiteral("Close"));
}

void PortalRequest::handleResponse(const QDBusMessage& message)
{
    if (!m_paths.contains(message.path()) || !m_answered)
        return;
    if (!dbus::hasSignature(message, responseSignature)) {
        const QString detail =
            QStringLiteral("the desktop portal answered with type \"%1\" instead of \"ua{sv}\"")
                .arg(message.signature());
        Logger::shared().error(detail);
        finish({-EIO, detail, {}, std::nullopt});
        return;
    }
    const QVariantList arguments = message.arguments();
    const uint response = arguments.value(0).toUInt();
    // Portals know 0, 1 and 2; any other code ends the request like 2.
    finish({int(std::min(response, 2u)),
            response == 0 ? QString()
                          : QStringLiteral("the desktop portal refused it (response %1)").arg(response),
            *dbus::typedValue<QVariantMap>(arguments.value(1), QLatin1StringView("a{sv}")), std::nullopt});
}

void PortalRequest::finish(PortalAnswer answer)
{
    m_timeout.stop();
    if (Answered answered = std::exchange(m_answered, nullptr))
        answered(answer);
}

} // namespace stayvane
