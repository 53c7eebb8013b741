// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/keys/KeysPlatform.h"

#include <functional>

namespace stayvane {

// The hotkey bound through the desktop's own shortcut settings, where the desktop portal
// binds none: one implementation per desktop. Every change of state() or shortcut() calls
// the `changed` callback the implementation is made with.
class DesktopShortcutBinding
{
public:
    virtual ~DesktopShortcutBinding() = default;

    // The hotkey is on: binds `shortcut` where the desktop needs no word from the user, and
    // reads back what the desktop holds. Presses the desktop reports call handler.
    virtual void start(const KeyEvent& shortcut, KeyEventHandler handler) = 0;
    // The hotkey is off: the desktop forgets the binding, also one left by an earlier run.
    virtual void stop() = 0;
    // The user asks for the binding (again).
    virtual void request() = 0;
    virtual GlobalKeys state() const = 0;
    virtual DesktopShortcut shortcut() const = 0;
};

} // namespace stayvane
