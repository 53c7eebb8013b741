// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keys/PortalGlobalShortcuts.h"

#include "platform/dbus/DBusCall.h"
#include "platform/dbus/DBusTypes.h"
#include "platform/dbus/PortalRequest.h"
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

// Keeps one global shortcut bound through a chain of asynchronous portal calls. start() subscribes
// to the portal's signals, and openSession() registers the application and sends CreateSession;
// the Response to that stores the session and leads to BindShortcuts, whose Response settles the
// state. Requests on their way are kept in m_requests by object path and stamped with m_run, which
// start(), stop() and the loss of the portal advance, so a late answer can be told from a current
// one. The session handle links the rest: Activated and ShortcutsChanged signals count only when
// they name it.
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

} // namespace
} // namespace stayvane

// The macro specialises a template in the global namespace, so both namespaces are closed before
// it and opened again after it.
Q_DECLARE_METATYPE(stayvane::PortalShortcut)

namespace stayvane {
namespace {

// Writes the id and then the properties, which gives the D-Bus type (sa{sv}), the element type in
// shortcutListSignature. It stands in the namespace of the struct so that Qt's templates find it
// by argument-dependent lookup.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Has to read the fields in the order operator<< writes them, since D-Bus structures carry no
// field names.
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
    // "/" passes the syntax check but names no session, so it counts as missing. Callers need to
    // test only for an empty string.
    return dbus::isValidObjectPath(path) && path != QLatin1String("/") ? path : QString();
}

void logRefused(const QString& what, const QString& detail)
{
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside text from the
    // portal is not taken for a placeholder.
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

// Does nothing without a handler or while already started; to change the shortcut or the handler,
// call stop() first.
void PortalGlobalShortcuts::start(const KeyEvent& shortcut, KeyEventHandler handler)
{
    if (isStarted() || !handler)
        return;
    m_shortcut = shortcut;
    m_handler = std::move(handler);
    // Requests still on their way from before an earlier stop() now belong to an older run and
    // cannot affect this one.
    ++m_run;
    // Subscribed before the session is opened, so no signal for it can slip by. The slots take the
    // whole message, which lets them check its signature before reading it.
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
    // isStarted() tests the handler, so from here on the slots and the reply callbacks treat the
    // object as stopped.
    m_handler = nullptr;
    // Makes outstanding requests stale. They stay watched on purpose: if a CreateSession succeeds
    // after this point, handleResponse() closes the session nobody wants any more.
    ++m_run;
    m_bus.disconnect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                     SLOT(handleActivated(QDBusMessage)));
    m_bus.disconnect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                     SLOT(handleShortcutsChanged(QDBusMessage)));
    // Has to come before the handle is cleared, because the handle is the object path that Close
    // is sent to.
    closeSession(m_sessionHandle);
    m_sessionHandle.clear();
    setState(State::stopped);
}

// An empty path means there is no session to close, as when stop() comes before CreateSession was
// answered. No reply is awaited.
void PortalGlobalShortcuts::closeSession(const QString& session)
{
    if (!session.isEmpty())
        dbus::callNoReply(m_bus, {portalService, session, sessionInterface}, QStringLiteral("Close"));
}

void PortalGlobalShortcuts::requestBind()
{
    if (!isStarted())
        return;
    // With a session, only the binding is repeated. Without one, a waiting state means that a
    // session is already being opened and will bind by itself, so nothing is sent; after a refusal
    // or an absence a new session is opened.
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
    // Replies can arrive after this object is destroyed; the guarded pointer then turns null and
    // the callbacks give up.
    const QPointer<PortalGlobalShortcuts> self(this);
    const auto createSession = [self, run] {
        // Checked again here because stop() or a new start() may have come while Register was
        // being answered.
        if (!self || run != self->m_run)
            return;
        // The session token and the request token come from the same counter, and this one is
        // drawn first: the first session gets stayvane1 and its request stayvane2.
        self->sendRequest(RequestKind::createSession, QStringLiteral("CreateSession"), {},
                          {{QStringLiteral("session_handle_token"),
                            QStringLiteral("stayvane%1").arg(++self->m_lastToken)}});
    };
    // Registration holds for the portal's current owner; portalOwnerChanged() resets the flag when
    // that owner changes.
    if (m_registered) {
        createSession();
        return;
    }
    dbus::callAsync(m_bus,
                    {portalService, portalPath, QStringLiteral("org.freedesktop.host.portal.Registry")},
                    QStringLiteral("Register"), {m_applicationId, QVariantMap()},
                    [self, createSession](const dbus::CallResult& result) {
                        // A failed registration leaves the flag false, so the next openSession()
                        // tries again.
                        if (self)
                            self->m_registered = result.ok();
                        createSession();
                    });
}

// Needs a session handle. Used both for the first binding and to bind again in the same session.
void PortalGlobalShortcuts::bindShortcuts()
{
    setState(State::waiting);
    const QVariantMap properties{{QStringLiteral("description"), QStringLiteral("Toggle keep-awake")},
                                 {QStringLiteral("preferred_trigger"), triggerFor(m_shortcut)}};
    const QList<PortalShortcut> shortcuts{{shortcutId, properties}};
    // The explicit QVariant wrapping sends the handle as an object path and the list as a(sa{sv}).
    // sendRequest() adds the options map as the last argument.
    sendRequest(
        RequestKind::bindShortcuts, QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_sessionHandle)), QVariant::fromValue(shortcuts), QString()},
        {});
}

// The portal may show a dialog for BindShortcuts: its answer is waited for however long
// the user takes.
void PortalGlobalShortcuts::sendRequest(RequestKind kind, const QString& method, QVariantList arguments,
                                        QVariantMap options)
{
    const quint64 id = ++m_lastRequest;
    const quint64 run = m_run;
    m_requests.emplace(id, std::make_unique<PortalRequest>(
                               m_bus,
                               [this, id, kind, run](const PortalAnswer& answer) {
                                   // This runs inside the request's own signal.
                                   if (auto node = m_requests.extract(id))
                                       node.mapped().release()->deleteLater();
                                   requestAnswered(kind, run, answer);
                               },
                               PortalRequest::Wait::forTheUser));
    m_requests.at(id)->send(globalShortcuts, method, std::move(arguments), std::move(options));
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

// The portal went away (its sessions and requests with it) or came (again): a new portal
// is asked from the start, whatever the previous one answered.
void PortalGlobalShortcuts::portalOwnerChanged(const QString& newOwner)
{
    m_registered = false;
    if (!isStarted())
        return;
    if (newOwner.isEmpty()) {
        ++m_run;
        m_requests.clear();
        m_sessionHandle.clear();
        m_absenceReason = QStringLiteral("this desktop has no GlobalShortcuts portal");
        setState(State::absent);
        return;
    }
    // A portal started by our own first call answers that call.
    if (m_state == State::absent)
        openSession();
}

void PortalGlobalShortcuts::requestAnswered(RequestKind kind, quint64 run, const PortalAnswer& answer)
{
    const bool current = run == m_run && isStarted();
    const QString method = methodName(kind);
    if (!current) {
        // Stopped (or started anew) while the session was being made.
        if (kind == RequestKind::createSession && answer.status == 0)
            closeSession(sessionHandleIn(answer.results));
        return;
    }
    if (const auto& call = answer.failedCall) {
        if (call->ok()) {
            logRefused(method + QStringLiteral(" reply"), answer.detail);
            setState(State::notBound);
        } else {
            requestFailed(kind, *call);
        }
        return;
    }
    if (answer.status < 0) {
        // A Response of other types than the portal's, logged where it was read.
        setState(State::notBound);
        return;
    }
    if (answer.status != 0) {
        Logger::shared().debug(
            QStringLiteral("GlobalShortcuts %1 answered %2").arg(method).arg(answer.status));
        m_refusal = answer.status == 1 ? QStringLiteral("the desktop's shortcut dialog was cancelled")
                                       : QStringLiteral("the desktop ended the request");
        setState(State::notBound);
        return;
    }
    if (kind == RequestKind::createSession)
        sessionCreated(answer.results);
    else
        updateBound(answer.results.value(QStringLiteral("shortcuts")), method);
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
    // Stored first because bindShortcuts() reads it.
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
    // The signal may concern another session or another shortcut, so both have to match.
    if (qvariant_cast<QDBusObjectPath>(arguments.value(0)).path() != m_sessionHandle ||
        arguments.value(1).toString() != shortcutId)
        return;
    // The handler may call stop(), which clears m_handler; the copy keeps the function alive while
    // it runs.
    const KeyEventHandler handler = m_handler;
    // Passes on the shortcut given to start(), whatever trigger the desktop assigned to it.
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
    // Until CreateSession is answered there is no session of ours that the signal could be about.
    if (!m_sessionHandle.isEmpty() &&
        qvariant_cast<QDBusObjectPath>(arguments.value(0)).path() == m_sessionHandle)
        updateBound(arguments.value(1), QStringLiteral("ShortcutsChanged"));
}

} // namespace stayvane
