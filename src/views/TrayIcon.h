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
class TrayHostPlatform;
struct TrayHosts;

// The tray item: the cup icon (filled while keep-awake is active) with a tooltip saying
// so, a left click that opens or closes the panel, a middle click that switches keep-awake
// on or off, and a menu to switch it, activate it for a while, open the panel or quit.
// It follows the session's tray hosts: while none shows the icon (none at start, or the
// one there was went away), the panel opens as a normal window that says how to get a
// tray icon; a tray host that appears takes over, and the window closes into the icon.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    // How long a tray host has to appear after start, or to come back after it went away
    // (a desktop shell that restarts), before the panel opens as a window.
    static constexpr std::chrono::milliseconds defaultTrayWait{3000};

    TrayIcon(AppState& appState, TrayHostPlatform& trayHosts, QObject* parent = nullptr,
             std::chrono::milliseconds trayWait = defaultTrayWait);
    ~TrayIcon() override;

    void togglePanel();
    void openPanel();

    // The symbol the icon shows now: "cup.and.saucer.fill" or "cup.and.saucer".
    QString iconSymbol() const;
    // Made once a tray host has shown up: Qt settles on the kind of host it serves when
    // the icon is made, so it is not made before one runs.
    QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }
    QMenu& menu() { return m_menu; }
    QAction& keepAwakeAction() { return *m_keepAwakeAction; }
    QMenu& keepAwakeForMenu() { return m_keepAwakeForMenu; }
    // The panel, once it has been opened.
    PanelWindow* panel() const { return m_panel.get(); }
    // No tray host shows the icon: the panel is a window.
    bool isWithoutTray() const { return m_isWithoutTray; }

private:
    void buildMenu();
    void createTrayIcon(bool forStatusNotifierHost);
    void followHosts(const TrayHosts& hosts);
    void updateState();
    void updateToolTip();
    void setWithoutTray(bool withoutTray);

    AppState& m_appState;
    TrayHostPlatform& m_trayHosts;
    // Made once: a new icon for every change would render and cache the SVG anew each time.
    const QIcon m_inactiveIcon;
    const QIcon m_activeIcon;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    // Whether the icon was made for a StatusNotifierItem host (else for an XEmbed tray).
    bool m_iconUsesStatusNotifier = false;
    QMenu m_menu;
    QMenu m_keepAwakeForMenu;
    QAction* m_keepAwakeAction = nullptr;
    QString m_toolTip;
    // Fires when the tooltip's time left shows the next minute.
    QTimer m_toolTipUpdate;
    std::unique_ptr<PanelWindow> m_panel;
    bool m_showsActive = false;
    bool m_updatePending = false;
    bool m_isWithoutTray = false;
    bool m_trayHintSent = false;
    bool m_isShownInTray = false;
    bool m_isFirstReport = true;
    // Runs while no tray host shows the icon and the panel is not a window yet.
    QTimer m_trayWait;
};

} // namespace stayvane
