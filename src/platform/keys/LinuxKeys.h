// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/keys/KeysPlatform.h"
#include "platform/session/CurrentDesktop.h"
#include "platform/session/SessionType.h"

#include <QDBusConnection>
#include <QStringList>
#include <map>
#include <memory>

namespace stayvane {

class DesktopShortcutBinding;
class LocalKeyFilter;
class PortalGlobalShortcuts;
class X11RawKeys;

// Global key presses: on X11 the XInput 2 raw events of the whole server (presses while
// one of our own windows has the keyboard are left to the local monitors); on Wayland,
// where no client sees other clients' keys, the desktop portal's global shortcut, asked
// for again whenever the hotkey is switched on or the portal appears. Where the portal
// binds nothing, the desktop's own shortcut settings take over: a custom shortcut of
// GNOME's keyboard settings (added when the user asks) or KDE's global shortcut service;
// once the portal binds, they let go, so that one press never toggles twice.
// Local key presses: an event filter on the application's own windows.
class LinuxKeys : public KeysPlatform
{
public:
    // desktopNames: the session's desktops, most specific first (XDG_CURRENT_DESKTOP).
    LinuxKeys(SessionType session, QDBusConnection sessionBus, QString applicationId,
              QStringList desktopNames = currentDesktopNames());
    ~LinuxKeys() override;

    MonitorToken addGlobalMonitor(const KeyEvent& wanted, KeyEventHandler handler) override;
    MonitorToken addLocalMonitor(KeyEventHandler handler) override;
    void removeMonitor(MonitorToken token) override;
    GlobalKeys globalKeys() override;
    QString globalKeysUnavailableReason() override;
    void requestGlobalKeyAccess() override;
    DesktopShortcut desktopShortcut() override;

private:
    MonitorToken nextToken();
    X11RawKeys* x11();
    DesktopShortcutBinding* desktopBinding();
    void portalStateChanged();
    void deliverGlobal(const KeyEvent& event);
    void deliverLocal(const KeyEvent& event);
    bool isRepeatOfLastPress(const KeyEvent& event);

    SessionType m_session;
    KeyEvent m_lastPress;
    KeyEvent m_wanted;
    QDBusConnection m_sessionBus;
    QString m_applicationId;
    QStringList m_desktopNames;
    std::unique_ptr<X11RawKeys> m_x11;
    bool m_x11Tried = false;
    std::unique_ptr<PortalGlobalShortcuts> m_portal;
    std::unique_ptr<DesktopShortcutBinding> m_desktopBinding;
    bool m_desktopBindingTried = false;
    bool m_desktopBindingStarted = false;
    std::unique_ptr<LocalKeyFilter> m_localFilter;
    std::map<MonitorToken, KeyEventHandler> m_globalMonitors;
    std::map<MonitorToken, KeyEventHandler> m_localMonitors;
    MonitorToken m_lastToken = 0;
};

} // namespace stayvane
