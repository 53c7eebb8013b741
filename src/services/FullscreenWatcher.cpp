// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/FullscreenWatcher.h"

namespace stayvane {

FullscreenWatcher::FullscreenWatcher(FocusPlatform& focus, QObject* parent)
    : KeepAwakeTrigger(parent), m_focus(focus)
{}

FullscreenWatcher::~FullscreenWatcher()
{
    if (m_isEnabled)
        m_focus.stop();
}

QString FullscreenWatcher::unavailableReason() const
{
    switch (m_focus.support()) {
    case FocusSupport::supported:
        return {};
    case FocusSupport::notOnWayland:
        return QStringLiteral(
            "Not available on Wayland: the desktop does not tell which window is fullscreen");
    case FocusSupport::noDisplay:
        return QStringLiteral("Not available: no X server answers");
    }
    return {};
}

void FullscreenWatcher::setEnabled(bool value)
{
    if (value && !isAvailable())
        value = false;
    if (value == m_isEnabled)
        return;
    publish(m_isEnabled, value);
    m_windowChanged.cancel();
    if (value) {
        m_focus.start([this](const FocusedWindow& window) {
            // Opening the panel over a film is no end of the film: while one of our own
            // windows has the focus, the window before it still counts.
            if (window.isOwn)
                return;
            m_latest = window;
            m_windowChanged.request();
        });
    } else {
        m_focus.stop();
        applyFocusedWindow({});
    }
}

QString FullscreenWatcher::holdingLabel() const
{
    if (!isHolding())
        return {};
    if (m_focused.name.isEmpty())
        return QStringLiteral("A fullscreen window is focused");
    return m_focused.name + QStringLiteral(" is fullscreen");
}

void FullscreenWatcher::applyFocusedWindow(const FocusedWindow& window)
{
    // Only a fullscreen window's name matters: a browser retitling itself as pages load is
    // no change.
    const FocusedWindow relevant = window.isFullscreen ? window : FocusedWindow{};
    if (relevant.isFullscreen == m_focused.isFullscreen && relevant.name == m_focused.name)
        return;
    publish(m_focused, relevant);
    Q_EMIT holdingChanged();
}

} // namespace stayvane
