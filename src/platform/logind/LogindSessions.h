// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/remote/RemoteSessionsPlatform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <sys/types.h>

class QDBusServiceWatcher;

namespace stayvane {

// The sessions logind knows of for one user that were opened from another machine
// (Remote=yes: sshd and remote desktop servers through pam_systemd), named by RemoteHost.
// A session that is closing (its user logged out, processes of it linger) does not count.
// Followed through SessionNew, SessionRemoved and the sessions' PropertiesChanged, and
// listed afresh when logind (re)starts; nothing is polled. Every call is asynchronous.
class LogindSessions : public QObject, public RemoteSessionsPlatform
{
    Q_OBJECT
public:
    LogindSessions(QDBusConnection systemBus, uid_t user, QObject* parent = nullptr);
    ~LogindSessions() override;

    void start(RemoteSessionsHandler handler) override;
    void stop() override;

private Q_SLOTS:
    void sessionNew(const QString& id, const QDBusObjectPath& path);
    void sessionRemoved(const QString& id, const QDBusObjectPath& path);
    void propertiesChanged(const QDBusMessage& message);

private:
    struct Entry
    {
        QString path;
        std::optional<RemoteSession> remote; // nothing: local, closing, or not read yet
    };

    void list();
    void read(const QString& id, const QString& path);
    void report();
    void subscribe(bool on);

    QDBusConnection m_bus;
    const uid_t m_user;
    RemoteSessionsHandler m_handler;
    // Answers that arrive after a stop or a new listing are dropped by their run.
    quint64 m_run = 0;
    std::map<QString, Entry> m_sessions;
    std::unique_ptr<QDBusServiceWatcher> m_owner;
    std::vector<RemoteSession> m_reported;
    bool m_hasReported = false;
};

} // namespace stayvane
