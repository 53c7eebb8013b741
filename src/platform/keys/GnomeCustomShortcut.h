// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/keys/DesktopShortcutBinding.h"

#include <QString>
#include <functional>
#include <memory>

namespace stayvane {

// The hotkey as a custom shortcut of GNOME's keyboard settings, which gsd-media-keys runs:
// one entry of ours (schema org.gnome.settings-daemon.plugins.media-keys.custom-keybinding
// at entryPath) listed in custom-keybindings of org.gnome.settings-daemon.plugins.media-keys.
// The entry runs our command line, so presses never reach a handler of ours.
//
// Added only when the user asks (request()) and only while no other shortcut of GNOME
// (another custom one, the shell's, mutter's or gsd's own) holds the keys; removed by
// stop(). The user's other entries are read, never written. Once added, the entry is the
// user's to change in GNOME Settings: the keys shown are read back from it.
//
// GSettings reads from dconf's local database and writes through dconf-service without
// waiting for it; changes made elsewhere arrive through the GLib main loop that Qt's event
// dispatcher runs.
class GnomeCustomShortcut : public DesktopShortcutBinding
{
public:
    static inline const QString entryPath =
        QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/stayvane/");
    static inline const QString entryName = QStringLiteral("Stayvane: keep awake on/off");
    static inline const QString entryCommand = QStringLiteral("stayvane --toggle");
    static inline const QString settingsPlace =
        QStringLiteral("Settings → Keyboard → View and Customize Shortcuts → Custom Shortcuts");

    // Whether GNOME's media-keys settings are installed.
    static bool isAvailable();

    explicit GnomeCustomShortcut(std::function<void()> changed);
    ~GnomeCustomShortcut() override;

    void start(const KeyEvent& shortcut, KeyEventHandler handler) override;
    void stop() override;
    void request() override;
    GlobalKeys state() const override { return m_state; }
    DesktopShortcut shortcut() const override { return m_shortcut; }

private:
    struct Settings;

    static void settingChanged(void* settings, const char* key, void* self);
    void watch(bool on);
    void reread();
    bool isListed() const;
    QString holderOf(const QString& accelerator) const;

    std::function<void()> m_changed;
    std::unique_ptr<Settings> m_settings;
    KeyEvent m_wanted;
    bool m_started = false;
    GlobalKeys m_state = GlobalKeys::notBound;
    DesktopShortcut m_shortcut;
    QString m_failure;
};

} // namespace stayvane
