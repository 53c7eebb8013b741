// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keys/LinuxKeys.h"

#include "platform/keys/GnomeCustomShortcut.h"
#include "platform/keys/KGlobalAccelShortcut.h"
#include "platform/keys/LocalKeyFilter.h"
#include "platform/keys/PortalGlobalShortcuts.h"
#include "platform/keys/ShortcutNotation.h"
#include "platform/keys/X11RawKeys.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <algorithm>

namespace stayvane {
namespace {

// The application has the keyboard: one of its windows is focused or one of its popups
// holds the keyboard grab.
bool applicationHasKeyboard()
{
    if (QGuiApplication::focusWindow())
        return true;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow* window) {
        return window->isVisible() && window->type() == Qt::Popup;
    });
}

bool isDesktop(const QStringList& desktopNames, const char* desktop)
{
    return desktopNames.contains(QLatin1String(desktop), Qt::CaseInsensitive);
}

// Where the desktop lets the user bind a key to a command line.
QString commandShortcutSettings(const QStringList& desktopNames)
{
    for (const QString& desktop : desktopNames) {
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return GnomeCustomShortcut::settingsPlace;
        if (desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("System Settings → Shortcuts → Add New → Command or Script");
        if (desktop.compare(QLatin1String("XFCE"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Settings → Keyboard → Application Shortcuts");
        if (desktop.compare(QLatin1String("X-Cinnamon"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("System Settings → Keyboard → Shortcuts → Custom Shortcuts");
        if (desktop.compare(QLatin1String("MATE"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Control Center → Keyboard Shortcuts");
        if (desktop.compare(QLatin1String("sway"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("a bindsym line of sway's configuration");
    }
    return QStringLiteral("the desktop's keyboard settings");
}

} // namespace

LinuxKeys::LinuxKeys(SessionType session, QDBusConnection sessionBus, QString applicationId,
                     QStringList desktopNames)
    : m_session(session), m_sessionBus(std::move(sessionBus)), m_applicationId(std::move(applicationId)),
      m_desktopNames(std::move(desktopNames))
{}

LinuxKeys::~LinuxKeys() = default;

MonitorToken LinuxKeys::nextToken()
{
    do {
        ++m_lastToken;
    } while (m_lastToken == 0 || m_globalMonitors.count(m_lastToken) || m_localMonitors.count(m_lastToken));
    return m_lastToken;
}

X11RawKeys* LinuxKeys::x11()
{
    if (!m_x11Tried) {
        m_x11Tried = true;
        m_x11 = X11RawKeys::open();
    }
    return m_x11.get();
}

MonitorToken LinuxKeys::addGlobalMonitor(const KeyEvent& wanted, KeyEventHandler handler)
{
    if (!handler)
        return 0;
    if (m_globalMonitors.empty()) {
        const auto deliver = [this](const KeyEvent& event) { deliverGlobal(event); };
        m_wanted = wanted;
        if (m_session == SessionType::wayland) {
            if (!m_portal)
                m_portal = std::make_unique<PortalGlobalShortcuts>(m_sessionBus, m_applicationId,
                                                                   [this] { portalStateChanged(); });
            m_portal->start(wanted, deliver);
        } else {
            X11RawKeys* keys = x11();
            if (!keys)
                return 0;
            keys->start(deliver);
        }
    }
    const MonitorToken token = nextToken();
    m_globalMonitors.emplace(token, std::move(handler));
    return token;
}

MonitorToken LinuxKeys::addLocalMonitor(KeyEventHandler handler)
{
    if (!handler || !QCoreApplication::instance())
        return 0;
    if (!m_localFilter)
        m_localFilter =
            std::make_unique<LocalKeyFilter>([this](const KeyEvent& event) { deliverLocal(event); });
    const MonitorToken token = nextToken();
    m_localMonitors.emplace(token, std::move(handler));
    return token;
}

void LinuxKeys::removeMonitor(MonitorToken token)
{
    if (m_globalMonitors.erase(token) && m_globalMonitors.empty()) {
        if (m_portal)
            m_portal->stop();
        // Also a shortcut an earlier run left in the desktop's settings.
        if (DesktopShortcutBinding* binding = m_session == SessionType::wayland ? desktopBinding() : nullptr)
            binding->stop();
        m_desktopBindingStarted = false;
        if (m_x11)
            m_x11->stop();
    }
    if (m_localMonitors.erase(token) && m_localMonitors.empty() && m_localFilter) {
        // The filter may be the caller (a handler that removes its own monitor).
        m_localFilter.release()->deleteLater();
    }
}

// Made once, for the desktops that have shortcut settings of their own; none elsewhere.
DesktopShortcutBinding* LinuxKeys::desktopBinding()
{
    if (!m_desktopBindingTried) {
        m_desktopBindingTried = true;
        const auto changed = [this] { announceGlobalKeysChanged(); };
        if (isDesktop(m_desktopNames, "GNOME") && GnomeCustomShortcut::isAvailable())
            m_desktopBinding = std::make_unique<GnomeCustomShortcut>(changed);
        else if (isDesktop(m_desktopNames, "KDE"))
            m_desktopBinding = std::make_unique<KGlobalAccelShortcut>(m_sessionBus, m_applicationId,
                                                                      QStringLiteral("Stayvane"), changed);
    }
    return m_desktopBinding.get();
}

// The portal comes first: the desktop's own settings bind the hotkey only while the portal
// binds nothing, and let go as soon as it does.
void LinuxKeys::portalStateChanged()
{
    if (m_portal && m_portal->isStarted()) {
        const PortalGlobalShortcuts::State state = m_portal->state();
        DesktopShortcutBinding* binding = desktopBinding();
        const bool portalFailed =
            state == PortalGlobalShortcuts::State::notBound || state == PortalGlobalShortcuts::State::absent;
        if (binding && portalFailed && !m_desktopBindingStarted) {
            m_desktopBindingStarted = true;
            binding->start(m_wanted, [this](const KeyEvent& event) { deliverGlobal(event); });
        } else if (binding && state == PortalGlobalShortcuts::State::bound) {
            m_desktopBindingStarted = false;
            binding->stop();
        }
    }
    announceGlobalKeysChanged();
}

GlobalKeys LinuxKeys::globalKeys()
{
    if (m_session == SessionType::x11)
        return x11() ? GlobalKeys::received : GlobalKeys::unavailable;
    if (m_desktopBindingStarted)
        return m_desktopBinding->state();
    switch (m_portal ? m_portal->state() : PortalGlobalShortcuts::State::stopped) {
    case PortalGlobalShortcuts::State::bound:
        return GlobalKeys::received;
    case PortalGlobalShortcuts::State::waiting:
        return GlobalKeys::waiting;
    case PortalGlobalShortcuts::State::absent:
        return GlobalKeys::noDesktopSupport;
    case PortalGlobalShortcuts::State::notBound:
    case PortalGlobalShortcuts::State::stopped:
        break;
    }
    return GlobalKeys::notBound;
}

QString LinuxKeys::globalKeysUnavailableReason()
{
    if (m_session == SessionType::x11) {
        if (x11())
            return {};
        return qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("there is no X display")
                                                      : QStringLiteral("the X server lacks XInput 2");
    }
    return m_portal ? m_portal->absenceReason() : QString();
}

void LinuxKeys::requestGlobalKeyAccess()
{
    if (m_session != SessionType::wayland)
        return;
    if (m_desktopBindingStarted)
        m_desktopBinding->request();
    else if (m_portal)
        m_portal->requestBind();
}

DesktopShortcut LinuxKeys::desktopShortcut()
{
    DesktopShortcut shortcut;
    if (m_session == SessionType::x11) {
        if (x11()) {
            shortcut.holder = ShortcutHolder::xServer;
            shortcut.keys = shortcutNotation::readable(m_wanted);
        }
    } else if (m_desktopBindingStarted) {
        shortcut = m_desktopBinding->shortcut();
    } else {
        shortcut.holder = ShortcutHolder::portal;
        const bool bound = m_portal && m_portal->state() == PortalGlobalShortcuts::State::bound;
        shortcut.keys = bound ? m_portal->boundTrigger() : shortcutNotation::readable(m_wanted);
        shortcut.failure = m_portal ? m_portal->refusal() : QString();
        shortcut.settings = QStringLiteral("the desktop's shortcut settings");
    }
    shortcut.commandSettings = commandShortcutSettings(m_desktopNames);
    return shortcut;
}

void LinuxKeys::deliverGlobal(const KeyEvent& event)
{
    // On X11 every key press of the server arrives here; those for our own windows are the
    // local monitors' (a press is reported to one kind of monitor only).
    if (m_session == SessionType::x11 && applicationHasKeyboard())
        return;
    if (isRepeatOfLastPress(event))
        return;
    // Handlers may remove monitors while we go through them.
    const auto monitors = m_globalMonitors;
    for (const auto& [token, handler] : monitors) {
        if (m_globalMonitors.count(token))
            handler(event);
    }
}

// With the X server's focus following the pointer, a press can reach one of our windows
// (the tray icon) that Qt does not count as focused: the raw and the window event then
// both arrive, with the same server time. Each press is reported once.
bool LinuxKeys::isRepeatOfLastPress(const KeyEvent& event)
{
    const bool repeat =
        event.time != 0 && event.time == m_lastPress.time && event.keyCode == m_lastPress.keyCode;
    m_lastPress = event;
    return repeat;
}

void LinuxKeys::deliverLocal(const KeyEvent& event)
{
    if (isRepeatOfLastPress(event))
        return;
    const auto monitors = m_localMonitors;
    for (const auto& [token, handler] : monitors) {
        if (m_localMonitors.count(token))
            handler(event);
    }
}

} // namespace stayvane
