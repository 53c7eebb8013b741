// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/TabViewFactory.h"

#include "views/AudioTabView.h"
#include "views/AwakeTabView.h"
#include "views/DisplayTabView.h"
#include "views/MonitorTabView.h"
#include "views/SettingsTabView.h"

namespace stayvane {

// Maps a tab to a newly built view bound to the shared AppState. The view has no parent, so the
// caller must give it one or delete it.
QWidget* createTabView(PopoverTab tab, AppState& appState)
{
    switch (tab) {
    case PopoverTab::awake:
        return new AwakeTabView(appState);

    case PopoverTab::display:
        return new DisplayTabView(appState);

    case PopoverTab::audio:
        return new AudioTabView(appState);

    case PopoverTab::monitor:
        return new MonitorTabView(appState);

    case PopoverTab::settings:
        return new SettingsTabView(appState);
    }
    // Reached just for a value outside the enum, which is undefined behaviour; a new tab needs its
    // case above.
    Q_UNREACHABLE();
}

} // namespace stayvane
