// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/power/PortalRequest.h"

#include "platform/dbus/DBusCall.h"
#include "platform/log/Logger.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <cerrno>

namespace stayvane {
namespace {

// Works out a request's path before the portal is called, listens there for the Response and
// reports the outcome through one callback. The signal, the timer and abandon() all end in
// finish(), which empties the callback, so the first of them wins. m_paths holds the predicted
// path and whatever follow() adds; close() and the destructor walk them all.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

QString freshToken()
{
    // Process id and counter keep tokens distinct within and between running processes: the first
    // in process 1234 is stayvane1234_1.
    static uint counter = 0;
    return QStringLiteral("stayvane%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace

QString PortalRequest::requestPath(const QDBusConnection& bus, const QString& token)
{
    // Unique name :1.42 becomes the path element 1_42, since an object path allows neither colon
    // nor dot.
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

PortalRequest::PortalRequest(const QDBusConnection& bus, Answered answered)
    : m_bus(bus), m_token(freshToken()), m_answered(std::move(answered))
{
    subscribe(requestPath(m_bus, m_token));
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(dbus::desktopServiceTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(-ETIMEDOUT, QStringLiteral("no answer")); });
    m_timeout.start();
}

PortalRequest::~PortalRequest()
{
    // Only the subscriptions end here; no Close is sent, so a request still open needs close()
    // first.
    for (const QString& path : std::as_const(m_paths))
        m_bus.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(handleResponse(QDBusMessage)));
}

void PortalRequest::subscribe(const QString& path)
{
    // follow() may be handed the predicted path again; it must not be subscribed twice.
    if (m_paths.contains(path))
        return;
    m_paths << path;
    m_bus.connect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(handleResponse(QDBusMessage)));
}

void PortalRequest::follow(const QString& path)
{
    subscribe(path);
}

void PortalRequest::close()
{
    m_timeout.stop();
    for (const QString& path : std::as_const(m_paths))
        dbus::callNoReply(m_bus, {portalService, path, requestInterface}, QStringLiteral("Close"));
}

void PortalRequest::abandon(int status, const QString& detail)
{
    close();
    finish(status, detail);
}

void PortalRequest::handleResponse(const QDBusMessage& message)
{
    if (!m_paths.contains(message.path()))
        return;
    // Checked before the argument is read, as toUInt() turns a missing or unsuitable value into 0,
    // which means granted.
    if (message.signature() != QLatin1String("ua{sv}")) {
        const QString detail =
            QStringLiteral("the desktop portal answered with type \"%1\" instead of \"ua{sv}\"")
                .arg(message.signature());
        Logger::shared().error(detail);
        finish(-EIO, detail);
        return;
    }
    const uint response = message.arguments().value(0).toUInt();
    finish(response, response == 0
                         ? QString()
                         : QStringLiteral("the desktop portal refused it (response %1)").arg(response));
}

void PortalRequest::finish(int status, const QString& detail)
{
    m_timeout.stop();
    // Emptied before the call, so a late Response or a nested finish() does nothing; no member is
    // touched afterwards.
    if (Answered answered = std::exchange(m_answered, nullptr))
        answered(status, detail);
}

} // namespace stayvane
