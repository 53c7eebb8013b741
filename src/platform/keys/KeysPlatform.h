// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace stayvane {

// Modifier keys of a key event. Super (the "windows" key, X Mod4) is command, Alt is option.
namespace modifierFlag {
inline constexpr uint32_t capsLock = 0x10000;
inline constexpr uint32_t shift = 0x20000;
inline constexpr uint32_t control = 0x40000;
inline constexpr uint32_t option = 0x80000;
inline constexpr uint32_t command = 0x100000;
} // namespace modifierFlag

using ModifierFlags = uint32_t;

// A key press: keyCode is the hardware key position (X keycode, evdev code + 8), so the
// same physical key whatever the keyboard layout.
struct KeyEvent
{
    uint16_t keyCode = 0;
    ModifierFlags modifierFlags = 0;
    // Server time of the press in milliseconds where the source reports one, else 0. One
    // press seen through two channels carries the same time.
    uint32_t time = 0;
};

using KeyEventHandler = std::function<void(const KeyEvent&)>;

// How far key presses sent to other applications get towards the global monitor.
enum class GlobalKeys
{
    received,         // they reach it
    waiting,          // the desktop has been asked to let them through and has not answered yet
    notBound,         // the desktop's shortcut service has not bound the shortcut
    noDesktopSupport, // this desktop lets no application bind a global shortcut
    unavailable,      // they cannot reach it here for another reason (see globalKeysUnavailableReason)
};
// Who lets key presses sent to other applications reach the hotkey.
enum class ShortcutHolder
{
    none,
    xServer,        // the X server shows every key press
    portal,         // the desktop portal's global shortcut
    gnomeSettings,  // a custom shortcut of GNOME's keyboard settings, which runs our command
    kdeGlobalAccel, // KDE's global shortcut service (System Settings, Shortcuts)
};

// What the desktop binds for the hotkey, in words for people.
struct DesktopShortcut
{
    // Who binds it, or would once asked.
    ShortcutHolder holder = ShortcutHolder::none;
    // The keys it binds, as the desktop names them ("Super+Shift+C"); while it binds none,
    // the keys it is asked for.
    QString keys;
    // What those keys already do on this desktop, which keeps them from us; empty when free.
    QString takenBy;
    // Why the desktop's shortcut service did not bind them otherwise, in its own words.
    QString failure;
    // Where the user changes the binding; empty where it cannot be changed.
    QString settings;
    // Where this desktop binds a key to a command (the way left when nothing else binds).
    QString commandSettings;
};

// Identifies an installed monitor; 0 means none.
using MonitorToken = uint32_t;

// Key-down monitors. Handlers run on the main thread and never swallow the event.
class KeysPlatform
{
public:
    virtual ~KeysPlatform() = default;

    // Key presses sent to other applications. `wanted` is the combination the caller looks
    // for: desktops that only hand out registered shortcuts (Wayland) register that one and
    // report only it. Returns 0 when no monitor can be installed.
    virtual MonitorToken addGlobalMonitor(const KeyEvent& wanted, KeyEventHandler handler) = 0;
    // Key presses sent to the program's own windows, seen before they are dispatched; the
    // event always continues to its receiver. Returns 0 when none can be installed.
    virtual MonitorToken addLocalMonitor(KeyEventHandler handler) = 0;
    // Removing the last global monitor also takes the hotkey out of the desktop's own
    // shortcut settings. Monitors still installed when the platform goes end with it, and a
    // shortcut in the desktop's settings then stays for the next run.
    virtual void removeMonitor(MonitorToken token) = 0;

    // Whether key presses sent to other applications reach a global monitor in this session,
    // or why not. Never waits for the desktop: what it has not answered yet is `waiting`.
    virtual GlobalKeys globalKeys() = 0;
    // Called whenever globalKeys() may have changed (the desktop answered, its shortcut
    // service appeared or went away).
    void onGlobalKeysChanged(std::function<void()> handler) { m_globalKeysChanged = std::move(handler); }
    // Why global key presses can never reach a monitor in this session, for people to
    // read; empty when they can or may once the desktop agrees.
    virtual QString globalKeysUnavailableReason() { return {}; }
    // Asks the desktop to let them through (the shortcut dialog where one exists; the
    // shortcut service again where it did not answer; the shortcut added to the desktop's
    // own settings where the user binds it there). The outcome shows in globalKeys() later.
    virtual void requestGlobalKeyAccess() = 0;
    // Who binds the hotkey, to which keys, and where the user changes it. Changes are
    // announced like those of globalKeys().
    virtual DesktopShortcut desktopShortcut() = 0;

protected:
    void announceGlobalKeysChanged() const
    {
        if (m_globalKeysChanged)
            m_globalKeysChanged();
    }

private:
    std::function<void()> m_globalKeysChanged;
};

} // namespace stayvane
