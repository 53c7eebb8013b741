// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/focus/FocusPlatform.h"
#include "services/ChangeThrottle.h"
#include "services/KeepAwakeTrigger.h"

namespace stayvane {

// Holds while the focused window is fullscreen (a film, a presentation, a game); while one
// of this program's own windows has the focus, the last other window's state holds. Where
// the session cannot tell, the watcher stays off and says why. The focused window's changes are
// applied a few times a second at most.
class FullscreenWatcher : public KeepAwakeTrigger
{
    Q_OBJECT
public:
    explicit FullscreenWatcher(FocusPlatform& focus, QObject* parent = nullptr);
    ~FullscreenWatcher() override;

    bool isAvailable() const { return m_focus.support() == FocusSupport::supported; }
    // Why the watcher cannot work in this session; empty where it can.
    QString unavailableReason() const;

    void setEnabled(bool value) override;
    bool isEnabled() const override { return m_isEnabled; }

    bool isHolding() const override { return m_isEnabled && m_focused.isFullscreen; }
    // "Totem is fullscreen"; empty while not holding.
    QString holdingLabel() const override;

private:
    void applyFocusedWindow(const FocusedWindow& window);

    FocusPlatform& m_focus;
    bool m_isEnabled = false;
    FocusedWindow m_focused;
    FocusedWindow m_latest; // as the platform reported it last
    ChangeThrottle m_windowChanged{[this] { applyFocusedWindow(m_latest); }};
};

} // namespace stayvane
