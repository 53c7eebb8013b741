// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/HotkeyService.h"

#include "platform/log/Logger.h"

#include <QPointer>
#include <utility>

namespace stayvane {

// Listens for one key combination through two platform monitors and calls the toggle callback on a
// match. Both monitors feed handleKeyDown(), which checks the key and modifiers again. An empty
// token means that the monitor is not installed, which decides what starting adds and what
// stopping removes. The platform also reports changes in global key access; these are passed to
// observers and logged while the global monitor is installed.
HotkeyService::HotkeyService(KeysPlatform& keys, QObject* parent) : ObservableObject(parent), m_keys(keys)
{
    m_keys.onGlobalKeysChanged([this] { globalKeysChanged(); });
}

HotkeyService::~HotkeyService()
{
    m_keys.onGlobalKeysChanged(nullptr);
}

void HotkeyService::start()
{
    m_loggedGlobalKeys.clear();
    QPointer<HotkeyService> self(this);
    if (!m_globalMonitor) {
        const MonitorToken token =
            m_keys.addGlobalMonitor(KeyEvent{m_keyCode, m_modifiers}, [self](const KeyEvent& event) {
                if (self)
                    self->handleKeyDown(event);
            });
        if (token != 0)
            m_globalMonitor = token;
    }
    if (!m_localMonitor) {
        // The platform passes the event on to the focused control whatever happens here.
        const MonitorToken token = m_keys.addLocalMonitor([self](const KeyEvent& event) {
            if (self)
                self->handleKeyDown(event);
        });
        if (token != 0)
            m_localMonitor = token;
    }
    Logger::shared().info(QStringLiteral("Hotkey listening started (Super+Shift+C)"));
}

void HotkeyService::stop()
{
    if (m_globalMonitor) {
        // Gone before the platform announces the stop: that is no answer of the desktop.
        const MonitorToken token = *std::exchange(m_globalMonitor, std::nullopt);
        m_keys.removeMonitor(token);
    }
    if (m_localMonitor) {
        m_keys.removeMonitor(*m_localMonitor);
        m_localMonitor.reset();
    }
    Logger::shared().info(QStringLiteral("Hotkey listening stopped"));
}

GlobalKeys HotkeyService::globalKeys() const
{
    return m_keys.globalKeys();
}

// The desktop's answers, one line each time it says something new.
void HotkeyService::globalKeysChanged()
{
    Q_EMIT willChange();
    if (!m_globalMonitor)
        return;
    const DesktopShortcut shortcut = m_keys.desktopShortcut();
    QString line;
    switch (m_keys.globalKeys()) {
    case GlobalKeys::received:
        line = QStringLiteral("Global hotkey bound by the desktop");
        if (!shortcut.keys.isEmpty())
            line += QStringLiteral(": ") + shortcut.keys;
        break;
    case GlobalKeys::notBound:
        line = QStringLiteral("Global hotkey not bound by the desktop");
        if (!shortcut.takenBy.isEmpty())
            line += QStringLiteral(": %1 is already used for %2").arg(shortcut.keys, shortcut.takenBy);
        else if (!shortcut.failure.isEmpty())
            line += QStringLiteral(": ") + shortcut.failure;
        break;
    case GlobalKeys::noDesktopSupport:
    case GlobalKeys::unavailable: {
        const QString reason = m_keys.globalKeysUnavailableReason();
        line = QStringLiteral("Global hotkey unavailable: ") + (reason.isEmpty() ? shortcut.failure : reason);
        break;
    }
    case GlobalKeys::waiting:
        return;
    }
    if (line == m_loggedGlobalKeys)
        return;
    m_loggedGlobalKeys = line;
    Logger::shared().info(line);
}

QString HotkeyService::globalKeysUnavailableReason() const
{
    return m_keys.globalKeysUnavailableReason();
}

void HotkeyService::requestGlobalKeyAccess()
{
    m_keys.requestGlobalKeyAccess();
}

DesktopShortcut HotkeyService::desktopShortcut() const
{
    return m_keys.desktopShortcut();
}

void HotkeyService::handleKeyDown(const KeyEvent& event)
{
    // The mask ignores extra modifiers: Super+Shift+Ctrl matches, Super alone does not.
    if (event.keyCode != m_keyCode || (event.modifierFlags & m_modifiers) != m_modifiers)
        return;
    // Calling an empty std::function would throw.
    if (m_onToggle)
        m_onToggle();
}

} // namespace stayvane
