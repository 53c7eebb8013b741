// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class QDBusMessage;

namespace stayvane {

// One request of the desktop portal (org.freedesktop.portal.Request), followed from before
// the call that makes it: the request's path is predictable from the caller's unique name
// and the handle_token it passes, so the Response signal is subscribed first and the
// request can be closed even when the call's reply never came.
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    // status: 0 when the portal granted the request, else a negative errno-style code;
    // detail: what went wrong.
    using Answered = std::function<void(int status, const QString& detail)>;

    // Subscribes to the Response of the request with a fresh token. `answered` runs once:
    // granted for Response 0, refused for any other, for a Response of the wrong type, and
    // when none comes within the desktop services' timeout.
    PortalRequest(const QDBusConnection& bus, Answered answered);
    ~PortalRequest() override;

    const QString& token() const { return m_token; }
    const QString& path() const { return m_paths.first(); }
    // The portal named another path in its reply (portals older than handle_token).
    void follow(const QString& path);
    // Closes the request on every path it may live at; no answer is waited for.
    void close();
    // The call that makes the request failed: closes it and answers with status and detail.
    void abandon(int status, const QString& detail);

    static QString requestPath(const QDBusConnection& bus, const QString& token);

private Q_SLOTS:
    void handleResponse(const QDBusMessage& message);

private:
    void subscribe(const QString& path);
    void finish(int status, const QString& detail);

    QDBusConnection m_bus;
    QString m_token;
    QStringList m_paths;
    QTimer m_timeout;
    Answered m_answered;
};

} // namespace stayvane
