// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbus/DBusCall.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

class QDBusMessage;

namespace stayvane {

// How a request of the desktop portal ended.
struct PortalAnswer
{
    // 0 granted; 1 the user cancelled it; 2 the portal ended it otherwise; negative
    // errno-style: no answer came in time (-ETIMEDOUT), the answer had other types than the
    // portal's (-EIO), or the call that makes the request failed.
    int status = 0;
    QString detail; // what went wrong, for people to read
    QVariantMap results;
    // The call that makes the request, where it failed or was answered with another type
    // than an object path, so that the caller can name the failure in its own words.
    std::optional<dbus::CallResult> failedCall;
};

// One request of the desktop portal (org.freedesktop.portal.Request), followed from before
// the call that makes it: the request's path is predictable from the caller's unique name
// and the handle_token it passes, so the Response signal is subscribed first and the
// request can be closed even when the call's reply comes after we gave up on it.
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    using Answered = std::function<void(const PortalAnswer&)>;
    enum class Wait
    {
        forTheService, // the portal answers by itself: no Response within the timeout refuses
        forTheUser,    // the portal may show a dialog: its Response is waited for however long
    };

    // `answered` runs once, on this thread; the request may be deleted (later) from it.
    PortalRequest(const QDBusConnection& bus, Answered answered, Wait wait = Wait::forTheService);
    ~PortalRequest() override;

    // Makes the request: calls `method` with `arguments` and then `options`, to which the
    // request's handle_token is added. A reply that comes once this request is gone closes
    // the request it names.
    void send(const dbus::Target& target, const QString& method, QVariantList arguments, QVariantMap options);
    // Closes the request on every path it may live at (for some portals this ends what it
    // granted); no answer is waited for.
    void close();

    static QString requestPath(const QDBusConnection& bus, const QString& token);

private Q_SLOTS:
    void handleResponse(const QDBusMessage& message);

private:
    void subscribe(const QString& path);
    void finish(PortalAnswer answer);

    QDBusConnection m_bus;
    QString m_service;
    QString m_token;
    QStringList m_paths;
    QTimer m_timeout;
    Answered m_answered;
};

} // namespace stayvane
