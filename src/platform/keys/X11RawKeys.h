// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/keys/KeysPlatform.h"

#include <QObject>
#include <array>
#include <memory>

class QSocketNotifier;

namespace stayvane {

class X11Connection;

// Every key press of the X server, as XInput 2 raw events on the root window: no grab, so
// the key still goes wherever it was going. Raw events carry no modifier state, so the
// state is tracked from the raw presses and releases of the modifier keys. Modifier keys
// themselves are not reported as key presses.
class X11RawKeys : public QObject
{
    Q_OBJECT
public:
    // Its own connection to $DISPLAY; nothing without an X server or XInput 2.
    static std::unique_ptr<X11RawKeys> open();
    ~X11RawKeys() override;

    // Selects the raw events and reports each key press to handler until stop().
    void start(KeyEventHandler handler);
    void stop();

private:
    X11RawKeys(std::unique_ptr<X11Connection> connection, int opcode);
    void processEvents();
    void loadModifierMapping();
    void selectRawEvents(bool on);
    ModifierFlags currentModifiers() const;

    std::unique_ptr<X11Connection> m_connection;
    int m_opcode;
    std::unique_ptr<QSocketNotifier> m_notifier;
    KeyEventHandler m_handler;
    // Per keycode: the modifier it belongs to (X modifier index + 1), 0 for ordinary keys.
    std::array<uint8_t, 256> m_modifierOfKey{};
    std::array<bool, 256> m_pressed{};
};

} // namespace stayvane
