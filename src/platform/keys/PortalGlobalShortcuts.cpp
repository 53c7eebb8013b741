// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keys/PortalGlobalShortcuts.h"

#include "platform/dbus/DBusCall.h"
#include "platform/log/Logger.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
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

void registerTypes()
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
const dbus::Target globalShortcuts{portalService, portalPath, shortcutsInterface};

// X keycodes (evdev code + 8) of the letter keys, by position on a US keyboard.
QString keyName(uint16_t keyCode)
{
    static const QMap<uint16_t, QString> names = [] {
        QMap<uint16_t, QString> map;
        const auto row = [&map](uint16_t first, const char* letters) {
            for (uint16_t i = 0; letters[i]; ++i)
                map.insert(first + i, QString(QLatin1Char(letters[i])));
        };
        row(24, "qwertyuiop");
        row(38, "asdfghjkl");
        row(52, "zxcvbnm");
        return map;
    }();
    return names.value(keyCode);
}

} // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection sessionBus, QString applicationId)
    : m_bus(std::move(sessionBus)), m_applicationId(std::move(applicationId))
{
    registerTypes();
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    stop();
    for (const QString& path : m_requests.keys())
        unwatchRequest(path);
}

QString PortalGlobalShortcuts::triggerFor(const KeyEvent& shortcut)
{
    const QString key = keyName(shortcut.keyCode);
    if (key.isEmpty())
        return {};
    QStringList parts;
    if (shortcut.modifierFlags & modifierFlag::command)
        parts << QStringLiteral("LOGO");
    if (shortcut.modifierFlags & modifierFlag::control)
        parts << QStringLiteral("CTRL");
    if (shortcut.modifierFlags & modifierFlag::option)
        parts << QStringLiteral("ALT");
    if (shortcut.modifierFlags & modifierFlag::shift)
        parts << QStringLiteral("SHIFT");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

int PortalGlobalShortcuts::probe(const QDBusConnection& sessionBus)
{
    const dbus::CallResult result =
        dbus::call(sessionBus, {portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties")},
                   QStringLiteral("Get"), {shortcutsInterface, QStringLiteral("version")});
    if (result.ok())
        return 0;
    // An older portal without the interface answers with an unknown-interface or -property error.
    return result.status == -ETIMEDOUT ? -ETIMEDOUT : -ENOENT;
}

// A program outside a sandbox tells the portal who it is, so that the desktop can remember
// the shortcut for it. Portals without this registry identify us by other means.
void PortalGlobalShortcuts::registerApplication()
{
    if (m_registered)
        return;
    m_registered = true;
    dbus::call(m_bus, {portalService, portalPath, QStringLiteral("org.freedesktop.host.portal.Registry")},
               QStringLiteral("Register"), {m_applicationId, QVariantMap()});
}

int PortalGlobalShortcuts::start(const KeyEvent& shortcut, KeyEventHandler handler)
{
    if (isStarted())
        return 0;
    if (!handler)
        return -EINVAL;
    registerApplication();
    m_shortcut = shortcut;
    m_handler = std::move(handler);
    m_bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(handleActivated(QDBusMessage)));
    m_bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                  SLOT(handleShortcutsChanged(QDBusMessage)));
    const int status = sendRequest(
        RequestKind::createSession, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), QStringLiteral("stayvane%1").arg(++m_lastToken)}});
    if (status != 0)
        stop();
    return status;
}

void PortalGlobalShortcuts::stop()
{
    if (!isStarted())
        return;
    m_handler = nullptr;
    m_bound = false;
    m_bus.disconnect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                     SLOT(handleActivated(QDBusMessage)));
    m_bus.disconnect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                     SLOT(handleShortcutsChanged(QDBusMessage)));
    if (!m_sessionHandle.isEmpty()) {
        dbus::callNoReply(m_bus,
                          {portalService, m_sessionHandle, QStringLiteral("org.freedesktop.portal.Session")},
                          QStringLiteral("Close"));
        m_sessionHandle.clear();
    }
}

void PortalGlobalShortcuts::requestBind()
{
    if (isStarted() && !m_sessionHandle.isEmpty())
        bindShortcuts();
}

void PortalGlobalShortcuts::bindShortcuts()
{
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
int PortalGlobalShortcuts::sendRequest(RequestKind kind, const QString& method, QVariantList arguments,
                                       QVariantMap options)
{
    const QString token = QStringLiteral("stayvane%1").arg(++m_lastToken);
    options.insert(QStringLiteral("handle_token"), token);
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected = portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    watchRequest(expected, kind);

    arguments.append(options);
    const dbus::CallResult result = dbus::call(m_bus, globalShortcuts, method, arguments);
    if (!result.ok()) {
        unwatchRequest(expected);
        return result.status;
    }
    const QString handle = qvariant_cast<QDBusObjectPath>(result.firstArgument()).path();
    if (!handle.isEmpty() && handle != expected) {
        unwatchRequest(expected);
        watchRequest(handle, kind);
    }
    return 0;
}

void PortalGlobalShortcuts::watchRequest(const QString& path, RequestKind kind)
{
    m_requests.insert(path, kind);
    m_bus.connect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(handleResponse(QDBusMessage)));
}

void PortalGlobalShortcuts::unwatchRequest(const QString& path)
{
    m_requests.remove(path);
    m_bus.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                     SLOT(handleResponse(QDBusMessage)));
}

void PortalGlobalShortcuts::handleResponse(const QDBusMessage& message)
{
    const QString path = message.path();
    if (!m_requests.contains(path))
        return;
    const RequestKind kind = m_requests.value(path);
    unwatchRequest(path);
    const QVariantList arguments = message.arguments();
    const uint code = arguments.value(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.value(1));
    if (code != 0) {
        Logger::shared().debug(QStringLiteral("GlobalShortcuts request answered %1").arg(code));
        return;
    }
    if (kind == RequestKind::createSession) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // An object path in newer portals, a string in older ones.
        const QString session = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                                    ? qvariant_cast<QDBusObjectPath>(handle).path()
                                    : handle.toString();
        if (!isStarted()) {
            // Stopped while the session was being made.
            dbus::callNoReply(m_bus,
                              {portalService, session, QStringLiteral("org.freedesktop.portal.Session")},
                              QStringLiteral("Close"));
            return;
        }
        m_sessionHandle = session;
        bindShortcuts();
        return;
    }
    if (isStarted())
        updateBound(results.value(QStringLiteral("shortcuts")));
}

void PortalGlobalShortcuts::updateBound(const QVariant& shortcuts)
{
    m_bound = false;
    for (const PortalShortcut& shortcut : qdbus_cast<QList<PortalShortcut>>(shortcuts))
        m_bound = m_bound || shortcut.id == shortcutId;
}

void PortalGlobalShortcuts::handleActivated(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (!isStarted() || qvariant_cast<QDBusObjectPath>(arguments.value(0)).path() != m_sessionHandle ||
        arguments.value(1).toString() != shortcutId)
        return;
    const KeyEventHandler handler = m_handler;
    handler(m_shortcut);
}

void PortalGlobalShortcuts::handleShortcutsChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (isStarted() && qvariant_cast<QDBusObjectPath>(arguments.value(0)).path() == m_sessionHandle)
        updateBound(arguments.value(1));
}

} // namespace stayvane
