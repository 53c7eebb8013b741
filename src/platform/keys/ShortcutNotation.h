// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/keys/KeysPlatform.h"

#include <QString>
#include <optional>

// The hotkey in the notations that desktops bind shortcuts by. Keys are named by the letter
// at their position on a US keyboard: the hotkey is a physical key whatever the layout.
namespace stayvane::shortcutNotation {

// "c" for X keycode 54; empty for a key without a letter.
QString letter(uint16_t keyCode);

// "Super+Shift+C"; empty when the key has no letter.
QString readable(const KeyEvent& shortcut);
// GTK's and GNOME's settings' notation: "<Super><Shift>c".
QString gtkAccelerator(const KeyEvent& shortcut);
// The desktop portal's trigger: "LOGO+SHIFT+c".
QString portalTrigger(const KeyEvent& shortcut);
// Qt's key combination (Meta | Shift | Key_C), which KDE's global shortcut service numbers
// keys by; 0 when the key has no letter.
int qtKeyCombination(const KeyEvent& shortcut);
// "Meta+Shift+C" for a Qt key combination: KDE's words.
QString readableQtKey(int combination);

// A GTK accelerator as read from a setting: its modifiers and its key, so that two
// spellings of one shortcut compare equal ("<Shift><Super>C", "<super><shift>c").
struct GtkAccelerator
{
    // Modifiers GTK knows beyond our four (Meta, Hyper, Mod2, ...) set this bit, so that
    // such an accelerator never equals one without them.
    static constexpr ModifierFlags otherModifier = 0x80000000;

    ModifierFlags modifiers = 0;
    QString key; // as written ("c", "Page_Up")

    bool operator==(const GtkAccelerator& other) const
    {
        return modifiers == other.modifiers && key.compare(other.key, Qt::CaseInsensitive) == 0;
    }
};

// Nothing for an empty or "disabled" setting or text that is no accelerator.
std::optional<GtkAccelerator> parseGtkAccelerator(const QString& text);
// "Super+K" for "<Super>k".
QString readable(const GtkAccelerator& accelerator);

} // namespace stayvane::shortcutNotation
