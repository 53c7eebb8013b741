// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keys/PortalGlobalShortcuts.h"

#include "platform/dbus/DBusCall.h"
#include "platform/dbus/DBusTypes.h"
#include "platform/keys/ShortcutNotation.h"
#include "platform/log/Logger.h"
#include "platform/text/PrintableText.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QPointer>
#include <QVariantMap>
#include <cerrno>

namespace stayvane {
namespace {

struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

} // namespace
} // namespace stayvane

Q_DECLARE_METATYPE(stayvane::PortalShortcut)

namespace stayvane {
namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void registerPortalTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const dbus::Target globalShortcuts{portalService, portalPath, shortcutsInterface};
const auto shortcutListSignature = QLatin1StringView("a(sa{sv})");
constexpr qsizetype longestTrigger = 60;

// The session a CreateSession response names: an object path in newer portals, a string
// in older ones; empty when it names none that is valid.
QString sessionHandleIn(const QVariantMap& results)
{
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    QString path;
    if (const auto objectPath = dbus::typedValue<QDBusObjectPath>(handle, QLatin1StringView("o")))
        path = objectPath->path();
    else if (const auto text = dbus::typedValue<QString>(handle, QLatin1StringView("s")))
        path = *text;
    return dbus::isValidObjectPath(path) && path != QLatin1String("/") ? path : QString();
}

void logRefused(const QString& what, const QString& detail)
{
    Logger::shared().error(QStringLiteral("GlobalShortcuts portal: %1 refused: %2").arg(what, detail));
}

} // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection sessionBus, QString applicationId,
                                             std::function<void()> stateChanged)
    : m_bus(std::move(sessionBus)), m_applicationId(std::move(applicationId)),
      m_stateChanged(std::move(stateChanged)),
      m_portalWatch(portalService, m_bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    registerPortalTypes();
    connect(
        &m_portalWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) { portalOwnerChanged(newOwner); });
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    m_stateChanged = nullptr;
    stop();
    for (const QString& path : m_requests.keys())
        unwatchRequest(path);
}

QString PortalGlobalShortcuts::triggerFor(const KeyEvent& shortcut)
{
    return shortcutNotation::portalTrigger(shortcut);
}

QString PortalGlobalShortcuts::methodName(RequestKind kind)
{
    return kind == RequestKind::createSession ? QStringLiteral("CreateSession")
                                              : QStringLiteral("BindShortcuts");
}

void PortalGlobalShortcuts::setState(State state)
{
    if (state != State::notBound)
        m_refusal.clear();
    if (state == m_state)
        return;
    m_state = state;
    if (m_stateChanged)
        m_stateChanged();
}

void PortalGlobalShortcuts::start(const KeyEvent& shortcut, KeyEventHandler handler)
{
    if (isStarted() || !handler)
        return;
    m_shortcut = shortcut;
    m_handler = std::move(handler);
    ++m_run;
    m_bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(handleActivated(QDBusMessage)));
    m_bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                  SLOT(handleShortcutsChanged(QDBusMessage)));
    openSession();
}

void PortalGlobalShortcuts::stop()
{
    if (!isStarted())
        return;
    m_handler = nullptr;
    ++m_run;
    m_bus.disconnect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                     SLOT(handleActivated(QDBusMessage)));
    m_bus.disconnect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                     SLOT(handleShortcutsChanged(QDBusMessage)));
    closeSession(m_sessionHandle);
    m_sessionHandle.clear();
    setState(State::stopped);
}

void PortalGlobalShortcuts::closeSession(const QString& session)
{
    if (!session.isEmpty())
        dbus::callNoReply(m_bus, {portalService, session, sessionInterface}, QStringLiteral("Close"));
}

void PortalGlobalShortcuts::requestBind()
{
    if (!isStarted())
        return;
    if (!m_sessionHandle.isEmpty())
        bindShortcuts();
    else if (m_state != State::waiting)
        openSession();
}

// A program outside a sandbox tells the portal who it is first, so that the desktop can
// remember the shortcut for it; portals without this registry identify us by other means,
// so its answer does not matter beyond ordering the two calls.
void PortalGlobalShortcuts::openSession()
{
    setState(State::waiting);
    const quint64 run = m_run;
    const QPointer<PortalGlobalShortcuts> self(this);
    const auto createSession = [self, run] {
        if (!self || run != self->m_run)
            return;
        self->sendRequest(RequestKind::createSession, QStringLiteral("CreateSession"), {},
                          {{QStringLiteral("session_handle_token"),
                            QStringLiteral("stayvane%1").arg(++self->m_lastToken)}});
    };
    if (m_registered) {
        createSession();
        return;
    }
    dbus::callAsync(m_bus,
                    {portalService, portalPath, QStringLiteral("org.freedesktop.host.portal.Registry")},
                    QStringLiteral("Register"), {m_applicationId, QVariantMap()},
                    [self, createSession](const dbus::CallResult& result) {
                        if (self)
                            self->m_registered = result.ok();
                        createSession();
                    });
}

void PortalGlobalShortcuts::bindShortcuts()
{
    setState(State::waiting);
    const QVariantMap properties{{QStringLiteral("description"), QStringLiteral("Toggle keep-awake")},
                                 {QStringLiteral("preferred_trigger"), triggerFor(m_shortcut)}};
    const QList<PortalShortcut> shortcuts{{shortcutId, properties}};
    sendRequest(
        RequestKind::bindShortcuts, QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_sessionHandle)), QVariant::fromValue(shortcuts), QString()},
        {});
}

// The portal answers on a Request object whose path it derives from our unique name and
// the handle token; watch that path before calling so that no answer is missed.
void PortalGlobalShortcuts::sendRequest(RequestKind kind, const QString& method, QVariantList arguments,
                                        QVariantMap options)
{
    const QString token = QStringLiteral("stayvane%1").arg(++m_lastToken);
    options.insert(QStringLiteral("handle_token"), token);
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected = portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    const PendingRequest request{kind, m_run};
    watchRequest(expected, request);

    arguments.append(options);
    const QPointer<PortalGlobalShortcuts> self(this);
    dbus::callAsync(m_bus, globalShortcuts, method, arguments,
                    [self, expected, request, method](const dbus::CallResult& result) {
                        if (!self)
                            return;
                        const bool current = request.run == self->m_run && self->isStarted();
                        if (!result.ok()) {
                            self->unwatchRequest(expected);
                            if (current)
                                self->requestFailed(request.kind, result);
                            return;
                        }
                        if (!dbus::hasSignature(result.reply, QLatin1StringView("o"))) {
                            self->unwatchRequest(expected);
                            logRefused(method + QStringLiteral(" reply"),
                                       dbus::typeMismatch(QLatin1StringView("o"), result.reply.signature()));
                            if (current)
                                self->setState(State::notBound);
                            return;
                        }
                        const QString handle = qvariant_cast<QDBusObjectPath>(result.firstArgument()).path();
                        if (handle != expected && self->m_requests.contains(expected)) {
                            self->unwatchRequest(expected);
                            self->watchRequest(handle, request);
                        }
                    });
}

void PortalGlobalShortcuts::requestFailed(RequestKind kind, const dbus::CallResult& result)
{
    // An older portal without the interface answers with an unknown-method or -interface
    // error; one that is installed but cannot start, with a spawn error.
    const bool cannotStart =
        result.reply.errorName().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
    if (result.status == -ENOENT || result.status == -ETIMEDOUT || cannotStart) {
        m_absenceReason = result.status == -ETIMEDOUT
                              ? QStringLiteral("the desktop portal did not answer")
                              : QStringLiteral("this desktop has no GlobalShortcuts portal");
        m_sessionHandle.clear();
        setState(State::absent);
        return;
    }
    logRefused(methodName(kind), result.errorText());
    setState(State::notBound);
}

void PortalGlobalShortcuts::watchRequest(const QString& path, PendingRequest request)
{
    m_requests.insert(path, request);
    m_bus.connect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(handleResponse(QDBusMessage)));
}

void PortalGlobalShortcuts::unwatchRequest(const QString& path)
{
    m_requests.remove(path);
    m_bus.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                     SLOT(handleResponse(QDBusMessage)));
}

// The portal went away (its sessions and requests with it) or came (again): a new portal
// is asked from the start, whatever the previous one answered.
void PortalGlobalShortcuts::portalOwnerChanged(const QString& newOwner)
{
    m_registered = false;
    if (!isStarted())
        return;
    if (newOwner.isEmpty()) {
        ++m_run;
        for (const QString& path : m_requests.keys())
            unwatchRequest(path);
        m_sessionHandle.clear();
        m_absenceReason = QStringLiteral("this desktop has no GlobalShortcuts portal");
        setState(State::absent);
        return;
    }
    // A portal started by our own first call answers that call.
    if (m_state == State::absent)
        openSession();
}

void PortalGlobalShortcuts::handleResponse(const QDBusMessage& message)
{
    const QString path = message.path();
    if (!m_requests.contains(path))
        return;
    const PendingRequest request = m_requests.value(path);
    unwatchRequest(path);
    const bool current = request.run == m_run && isStarted();
    const QString method = methodName(request.kind);
    if (!dbus::hasSignature(message, QLatin1StringView("ua{sv}"))) {
        logRefused(method + QStringLiteral(" response"),
                   dbus::typeMismatch(QLatin1StringView("ua{sv}"), message.signature()));
        if (current)
            setState(State::notBound);
        return;
    }
    const QVariantList arguments = message.arguments();
    const uint code = arguments.value(0).toUInt();
    const QVariantMap results =
        *dbus::typedValue<QVariantMap>(arguments.value(1), QLatin1StringView("a{sv}"));
    if (!current) {
        // Stopped (or started anew) while the session was being made.
        if (request.kind == RequestKind::createSession && code == 0)
            closeSession(sessionHandleIn(results));
        return;
    }
    if (code != 0) {
        Logger::shared().debug(QStringLiteral("GlobalShortcuts %1 answered %2").arg(method).arg(code));
        m_refusal = code == 1 ? QStringLiteral("the desktop's shortcut dialog was cancelled")
                              : QStringLiteral("the desktop ended the request");
        setState(State::notBound);
        return;
    }
    if (request.kind == RequestKind::createSession)
        sessionCreated(results);
    else
        updateBound(results.value(QStringLiteral("shortcuts")), method);
}

void PortalGlobalShortcuts::sessionCreated(const QVariantMap& results)
{
    const QString session = sessionHandleIn(results);
    if (session.isEmpty()) {
        logRefused(QStringLiteral("CreateSession response"),
                   QStringLiteral("no valid session_handle (an object path)"));
        setState(State::notBound);
        return;
    }
    m_sessionHandle = session;
    bindShortcuts();
}

void PortalGlobalShortcuts::updateBound(const QVariant& shortcuts, const QString& source)
{
    const std::optional<QList<PortalShortcut>> list =
        dbus::typedValue<QList<PortalShortcut>>(shortcuts, shortcutListSignature);
    if (!list) {
        logRefused(source + QStringLiteral(" shortcuts"),
                   dbus::typeMismatch(shortcutListSignature, dbus::signatureOf(shortcuts)));
        setState(State::notBound);
        return;
    }
    bool bound = false;
    for (const PortalShortcut& shortcut : *list) {
        if (shortcut.id != shortcutId)
            continue;
        bound = true;
        m_trigger = printableText(shortcut.properties.value(QStringLiteral("trigger_description")).toString(),
                                  longestTrigger);
    }
    if (!bound)
        m_refusal = QStringLiteral("the desktop bound nothing for this app");
    setState(bound ? State::bound : State::notBound);
}

void PortalGlobalShortcuts::handleActivated(const QDBusMessage& message)
{
    if (!isStarted())
        return;
    if (!dbus::hasSignature(message, QLatin1StringView("osta{sv}"))) {
        logRefused(QStringLiteral("Activated signal"),
                   dbus::typeMismatch(QLatin1StringView("osta{sv}"), message.signature()));
        return;
    }
    const QVariantList arguments = message.arguments();
    if (qvariant_cast<QDBusObjectPath>(arguments.value(0)).path() != m_sessionHandle ||
        arguments.value(1).toString() != shortcutId)
        return;
    const KeyEventHandler handler = m_handler;
    handler(m_shortcut);
}

void PortalGlobalShortcuts::handleShortcutsChanged(const QDBusMessage& message)
{
    if (!isStarted())
        return;
    if (!dbus::hasSignature(message, QLatin1StringView("oa(sa{sv})"))) {
        logRefused(QStringLiteral("ShortcutsChanged signal"),
                   dbus::typeMismatch(QLatin1StringView("oa(sa{sv})"), message.signature()));
        return;
    }
    const QVariantList arguments = message.arguments();
    if (!m_sessionHandle.isEmpty() &&
        qvariant_cast<QDBusObjectPath>(arguments.value(0)).path() == m_sessionHandle)
        updateBound(arguments.value(1), QStringLiteral("ShortcutsChanged"));
}

} // namespace stayvane
