// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keys/LocalKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace stayvane {

LocalKeyFilter::LocalKeyFilter(KeyEventHandler handler) : m_handler(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

LocalKeyFilter::~LocalKeyFilter()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

KeyEvent LocalKeyFilter::keyEventFrom(const QKeyEvent& event)
{
    ModifierFlags flags = 0;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ShiftModifier)
        flags |= modifierFlag::shift;
    if (modifiers & Qt::ControlModifier)
        flags |= modifierFlag::control;
    if (modifiers & Qt::AltModifier)
        flags |= modifierFlag::option;
    if (modifiers & Qt::MetaModifier)
        flags |= modifierFlag::command;
    // Qt's xcb and wayland plugins both report the X keycode (evdev code + 8).
    return KeyEvent{static_cast<uint16_t>(event.nativeScanCode()), flags,
                    static_cast<uint32_t>(event.timestamp())};
}

bool LocalKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // A key press reaches its window once, then its widgets (again, as it propagates);
    // looking only at the window sees each press once.
    if (event->type() == QEvent::KeyPress && watched->isWindowType() && m_handler) {
        const KeyEventHandler handler = m_handler;
        handler(keyEventFrom(*static_cast<QKeyEvent*>(event)));
    }
    return false;
}

} // namespace stayvane
