// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

namespace stayvane {

struct Platform;
class AppState;
class TrayIcon;
class SettingsStore;

// The application: its one AppState for the life of the process, and the tray item that
// shows it.
class StayvaneApp
{
public:
    StayvaneApp(Platform& platform, SettingsStore& settings);
    ~StayvaneApp();

    AppState& appState() const { return *m_appState; }
    TrayIcon& trayIcon() const { return *m_trayIcon; }

private:
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<TrayIcon> m_trayIcon;
};

} // namespace stayvane
