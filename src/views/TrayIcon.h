// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <memory>

namespace stayvane {

class AppState;
class PanelWindow;

// The tray item: the cup icon (filled while keep-awake is active) with a tooltip saying
// so, a left click that opens or closes the panel, a middle click that switches keep-awake
// on or off, and a menu to switch it, activate it for a while, open the panel or quit.
// Where no tray host shows up soon after start, the panel opens as a normal window and
// says how to get a tray icon; a tray host that appears later takes over.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    // How long a tray host has to appear after start, and how often one is looked for
    // while the panel stands in as a window.
    static constexpr std::chrono::milliseconds trayWait{3000};
    static constexpr std::chrono::milliseconds trayRecheck{2000};

    explicit TrayIcon(AppState& appState, QObject* parent = nullptr);
    ~TrayIcon() override;

    void togglePanel();
    void openPanel();

    // The symbol the icon shows now: "cup.and.saucer.fill" or "cup.and.saucer".
    QString iconSymbol() const;
    QSystemTrayIcon& trayIcon() { return m_trayIcon; }
    QMenu& menu() { return m_menu; }
    QAction& keepAwakeAction() { return *m_keepAwakeAction; }
    QMenu& keepAwakeForMenu() { return m_keepAwakeForMenu; }
    // The panel, once it has been opened.
    PanelWindow* panel() const { return m_panel.get(); }
    // No tray host: the panel is a window.
    bool isWithoutTray() const { return m_isWithoutTray; }

private:
    void buildMenu();
    void updateState();
    void updateToolTip();
    void checkTray();
    void setWithoutTray(bool withoutTray);

    AppState& m_appState;
    // Made once: a new icon for every change would render and cache the SVG anew each time.
    const QIcon m_inactiveIcon;
    const QIcon m_activeIcon;
    QSystemTrayIcon m_trayIcon;
    QMenu m_menu;
    QMenu m_keepAwakeForMenu;
    QAction* m_keepAwakeAction = nullptr;
    // Fires when the tooltip's time left shows the next minute.
    QTimer m_toolTipUpdate;
    std::unique_ptr<PanelWindow> m_panel;
    bool m_showsActive = false;
    bool m_updatePending = false;
    bool m_isWithoutTray = false;
    bool m_trayHintSent = false;
    QTimer m_trayCheck;
};

} // namespace stayvane
