// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StayvaneApp.h"

#include "app/AppState.h"
#include "app/MenuBarExtra.h"

namespace stayvane {

StayvaneApp::StayvaneApp(Platform& platform, SettingsStore& settings)
    : m_appState(std::make_unique<AppState>(platform, settings)),
      m_menuBarExtra(std::make_unique<MenuBarExtra>(*m_appState))
{}

// The tray item and its views go before the state they show.
StayvaneApp::~StayvaneApp()
{
    m_menuBarExtra.reset();
}

} // namespace stayvane
