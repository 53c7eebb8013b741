// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/keys/KeysPlatform.h"
#include "services/ObservableObject.h"

#include <functional>
#include <optional>

namespace stayvane {

// Super+Shift+C from anywhere: a global monitor for key presses sent to other
// applications and a local one for the program's own windows, both calling onToggle once
// per matching press. Announces a change whenever the desktop's answer about the global
// monitor may have changed.
class HotkeyService : public ObservableObject
{
    Q_OBJECT
public:
    explicit HotkeyService(KeysPlatform& keys, QObject* parent = nullptr);
    // Forgets its monitors without removing them: the platform ends them when it goes, and
    // a shortcut the user keeps in the desktop's settings stays for the next start.
    ~HotkeyService() override;

    // Installs each monitor that is not installed yet, so a second call while listening
    // keeps the monitors in place (never two of a kind) and only logs the start line again.
    void start();
    void stop();

    void setOnToggle(std::function<void()> onToggle) { m_onToggle = std::move(onToggle); }

    // The physical key of the letter C (X keycode 54) with Super and Shift.
    static constexpr uint16_t defaultKeyCode = 54;
    static constexpr ModifierFlags defaultModifiers = modifierFlag::command | modifierFlag::shift;
    uint16_t keyCode() const { return m_keyCode; }
    ModifierFlags modifiers() const { return m_modifiers; }

    const std::optional<MonitorToken>& globalMonitor() const { return m_globalMonitor; }
    const std::optional<MonitorToken>& localMonitor() const { return m_localMonitor; }

    // Whether presses in other applications reach the global monitor in this session (or
    // why not), and a request to the desktop to let them through.
    GlobalKeys globalKeys() const;
    bool canReceiveGlobalKeys() const { return globalKeys() == GlobalKeys::received; }
    // Why presses in other applications can never reach it here; empty when they can or
    // may once the desktop agrees.
    QString globalKeysUnavailableReason() const;
    void requestGlobalKeyAccess();
    // Who binds the hotkey for presses in other applications, to which keys, and where the
    // user changes that.
    DesktopShortcut desktopShortcut() const;

private:
    // The rule both monitors apply: the key, and at least Super and Shift held (other
    // modifiers are not looked at).
    void handleKeyDown(const KeyEvent& event);
    void globalKeysChanged();

    KeysPlatform& m_keys;
    std::optional<MonitorToken> m_globalMonitor;
    std::optional<MonitorToken> m_localMonitor;
    std::function<void()> m_onToggle;
    uint16_t m_keyCode = defaultKeyCode;
    ModifierFlags m_modifiers = defaultModifiers;
    QString m_loggedGlobalKeys;
};

} // namespace stayvane
