// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/logind/LogindSessions.h"

#include "platform/dbus/DBusCall.h"
#include "platform/dbus/DBusProperties.h"
#include "platform/dbus/DBusTypes.h"
#include "platform/log/Logger.h"
#include "platform/text/PrintableText.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QPointer>

namespace stayvane {
namespace {

const dbus::Target manager{QStringLiteral("org.freedesktop.login1"),
                           QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager")};
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

struct ListedSession
{
    QString id;
    uint uid = 0;
    QString path;
};

std::vector<ListedSession> listedSessions(const QVariant& value)
{
    std::vector<ListedSession> sessions;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        ListedSession session;
        QString user, seat;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> session.id >> session.uid >> user >> seat >> path;
        argument.endStructure();
        session.path = path.path();
        sessions.push_back(std::move(session));
    }
    argument.endArray();
    return sessions;
}

template <typename T> T property(const QVariantMap& properties, const char* name, const char* signature)
{
    return dbus::typedValue<T>(properties.value(QLatin1String(name)), QLatin1StringView(signature))
        .value_or(T());
}

// What logind's properties of a session say about it; nothing for a local or closing one.
std::optional<RemoteSession> remoteSession(const QString& id, const QVariantMap& properties)
{
    if (!property<bool>(properties, "Remote", "b") ||
        property<QString>(properties, "State", "s") == QLatin1String("closing"))
        return std::nullopt;
    RemoteSession session;
    // sshd's sessions are text sessions; a remote desktop server (xrdp) opens graphical ones.
    const QString type = property<QString>(properties, "Type", "s");
    const QString service = property<QString>(properties, "Service", "s");
    const bool isText =
        type == QLatin1String("tty") || type == QLatin1String("unspecified") || type.isEmpty();
    session.kind = isText || service.startsWith(QLatin1String("sshd")) ? RemoteSession::Kind::ssh
                                                                       : RemoteSession::Kind::remoteDesktop;
    session.host = printableText(property<QString>(properties, "RemoteHost", "s"), longestName);
    session.id = QStringLiteral("logind ") + id;
    return session;
}

} // namespace

LogindSessions::LogindSessions(QDBusConnection systemBus, uid_t user, QObject* parent)
    : QObject(parent), m_bus(std::move(systemBus)), m_user(user)
{}

LogindSessions::~LogindSessions()
{
    stop();
}

void LogindSessions::start(RemoteSessionsHandler handler)
{
    stop();
    m_handler = std::move(handler);
    m_owner = std::make_unique<QDBusServiceWatcher>(manager.service, m_bus,
                                                    QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_owner.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                m_sessions.clear();
                if (newOwner.isEmpty())
                    report();
                else
                    list();
            });
    subscribe(true);
    list();
}

void LogindSessions::stop()
{
    if (!m_handler)
        return;
    subscribe(false);
    m_owner.reset();
    m_handler = nullptr;
    ++m_run;
    m_sessions.clear();
    m_reported.clear();
    m_hasReported = false;
}

void LogindSessions::subscribe(bool on)
{
    const auto change =
        on ? qOverload<const QString&, const QString&, const QString&, const QString&, QObject*, const char*>(
                 &QDBusConnection::connect)
           : qOverload<const QString&, const QString&, const QString&, const QString&, QObject*, const char*>(
                 &QDBusConnection::disconnect);
    (m_bus.*change)(manager.service, manager.path, manager.interface, QStringLiteral("SessionNew"), this,
                    SLOT(sessionNew(QString, QDBusObjectPath)));
    (m_bus.*change)(manager.service, manager.path, manager.interface, QStringLiteral("SessionRemoved"), this,
                    SLOT(sessionRemoved(QString, QDBusObjectPath)));
    (m_bus.*change)(manager.service, QString(), dbus::propertiesInterface,
                    QStringLiteral("PropertiesChanged"), this, SLOT(propertiesChanged(QDBusMessage)));
}

void LogindSessions::list()
{
    const quint64 run = ++m_run;
    const QPointer<LogindSessions> self(this);
    dbus::callAsync(
        m_bus, manager, QStringLiteral("ListSessions"), {}, [self, run](const dbus::CallResult& result) {
            if (!self || run != self->m_run)
                return;
            if (!result.ok() || !result.hasSignature("a(susso)")) {
                Logger::shared().debug(
                    QStringLiteral("logind's sessions not listed: %1")
                        .arg(result.ok()
                                 ? dbus::typeMismatch(QLatin1StringView("a(susso)"), result.reply.signature())
                                 : result.errorText()));
                self->report();
                return;
            }
            std::map<QString, Entry> sessions;
            for (const ListedSession& listed : listedSessions(result.firstArgument())) {
                if (listed.uid != self->m_user || !dbus::isValidObjectPath(listed.path))
                    continue;
                const auto known = self->m_sessions.find(listed.id);
                sessions[listed.id] = known != self->m_sessions.end() && known->second.path == listed.path
                                          ? known->second
                                          : Entry{listed.path, std::nullopt};
            }
            self->m_sessions = std::move(sessions);
            self->report();
            for (const auto& [id, entry] : self->m_sessions) {
                if (!entry.remote)
                    self->read(id, entry.path);
            }
        });
}

void LogindSessions::read(const QString& id, const QString& path)
{
    const quint64 run = m_run;
    const QPointer<LogindSessions> self(this);
    dbus::getAllProperties(m_bus, {manager.service, path, sessionInterface},
                           [self, run, id, path](int, const std::optional<QVariantMap>& properties) {
                               if (!self || run != self->m_run)
                                   return;
                               const auto entry = self->m_sessions.find(id);
                               // Gone meanwhile, or not answered: a session that ended.
                               if (entry == self->m_sessions.end() || entry->second.path != path ||
                                   !properties)
                                   return;
                               entry->second.remote = remoteSession(id, *properties);
                               self->report();
                           });
}

void LogindSessions::sessionNew(const QString&, const QDBusObjectPath&)
{
    // The signal does not say whose session it is: the listing does.
    list();
}

void LogindSessions::sessionRemoved(const QString& id, const QDBusObjectPath&)
{
    if (m_sessions.erase(id))
        report();
}

void LogindSessions::propertiesChanged(const QDBusMessage& message)
{
    const std::optional<dbus::PropertiesChange> change = dbus::readPropertiesChanged(message);
    if (!change || change->interface != sessionInterface)
        return;
    for (const auto& [id, entry] : m_sessions) {
        if (entry.path == message.path()) {
            read(id, entry.path);
            return;
        }
    }
}

void LogindSessions::report()
{
    std::vector<RemoteSession> sessions;
    for (const auto& [id, entry] : m_sessions) {
        if (entry.remote)
            sessions.push_back(*entry.remote);
    }
    if (m_hasReported && sessions == m_reported)
        return;
    m_hasReported = true;
    m_reported = sessions;
    if (m_handler)
        m_handler(sessions);
}

} // namespace stayvane
