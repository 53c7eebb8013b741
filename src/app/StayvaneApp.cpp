// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StayvaneApp.h"

#include "core/AppState.h"
#include "platform/Platform.h"
#include "views/TrayIcon.h"

namespace stayvane {

StayvaneApp::StayvaneApp(Platform& platform, SettingsStore& settings)
    : m_appState(std::make_unique<AppState>(platform, settings)),
      m_trayIcon(std::make_unique<TrayIcon>(*m_appState, *platform.trayHosts))
{}

// The tray item and its views go before the state they show.
StayvaneApp::~StayvaneApp()
{
    m_trayIcon.reset();
}

} // namespace stayvane
