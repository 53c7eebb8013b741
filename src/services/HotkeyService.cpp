// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/HotkeyService.h"

#include "platform/log/Logger.h"

#include <QPointer>
#include <utility>

namespace stayvane {

HotkeyService::HotkeyService(KeysPlatform& keys, QObject* parent) : ObservableObject(parent), m_keys(keys)
{
    m_keys.onGlobalKeysChanged([this] { globalKeysChanged(); });
}

HotkeyService::~HotkeyService()
{
    m_keys.onGlobalKeysChanged(nullptr);
    if (m_globalMonitor)
        m_keys.removeMonitor(*m_globalMonitor);
    if (m_localMonitor)
        m_keys.removeMonitor(*m_localMonitor);
}

void HotkeyService::start()
{
    m_loggedGlobalKeys = GlobalKeys::waiting;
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
    const GlobalKeys now = m_keys.globalKeys();
    if (!m_globalMonitor || now == m_loggedGlobalKeys || now == GlobalKeys::waiting)
        return;
    m_loggedGlobalKeys = now;
    switch (now) {
    case GlobalKeys::received:
        Logger::shared().info(QStringLiteral("Global hotkey bound by the desktop"));
        break;
    case GlobalKeys::notBound:
        Logger::shared().info(QStringLiteral("Global hotkey not bound by the desktop"));
        break;
    case GlobalKeys::noDesktopSupport:
    case GlobalKeys::unavailable:
        Logger::shared().info(QStringLiteral("Global hotkey unavailable: ") +
                              m_keys.globalKeysUnavailableReason());
        break;
    case GlobalKeys::waiting:
        break;
    }
}

QString HotkeyService::globalKeysUnavailableReason() const
{
    return m_keys.globalKeysUnavailableReason();
}

void HotkeyService::requestGlobalKeyAccess()
{
    m_keys.requestGlobalKeyAccess();
}

void HotkeyService::handleKeyDown(const KeyEvent& event)
{
    if (event.keyCode != m_keyCode || (event.modifierFlags & m_modifiers) != m_modifiers)
        return;
    if (m_onToggle)
        m_onToggle();
}

} // namespace stayvane
