// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/PopoverTab.h"

class QWidget;

namespace stayvane {

class AppState;

// Builds the content view of a tab. The panel builds it when the tab is selected and
// deletes it when another tab is.
QWidget* createTabView(PopoverTab tab, AppState& appState);

} // namespace stayvane
