// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/TrayIcon.h"

#include "core/ActivationTimer.h"
#include "core/AppState.h"
#include "platform/log/Logger.h"
#include "platform/session/CurrentDesktop.h"
#include "platform/tray/TrayHostPlatform.h"
#include "services/NotificationService.h"
#include "views/PanelPlacement.h"
#include "views/PanelWindow.h"
#include "views/PopoverFooterView.h"
#include "views/PopoverView.h"
#include "views/Symbols.h"
#include "views/ToolTipMarkup.h"
#include "views/TrayHint.h"
#include "views/TrayToolTip.h"

#include <QGuiApplication>
#include <utility>

namespace stayvane {

TrayIcon::TrayIcon(AppState& appState, TrayHostPlatform& trayHosts, QObject* parent,
                   std::chrono::milliseconds trayWait)
    : QObject(parent), m_appState(appState), m_trayHosts(trayHosts), m_inactiveIcon(Symbols::trayIcon(false)),
      m_activeIcon(Symbols::trayIcon(true))
{
    m_showsActive = appState.reasons().isActive();
    buildMenu();
    m_toolTipUpdate.setSingleShot(true);
    connect(&m_toolTipUpdate, &QTimer::timeout, this, &TrayIcon::updateToolTip);
    updateToolTip();

    // Icon, menu and tooltip follow AppState, read once the announced value is stored.
    connect(&appState, &ObservableObject::willChange, this, [this] {
        if (m_updatePending)
            return;
        m_updatePending = true;
        QMetaObject::invokeMethod(this, &TrayIcon::updateState, Qt::QueuedConnection);
    });

    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        Logger::shared().info(waylandPlacementLimitation);

    // Where nothing is drawn there is no tray to wait for, and no window to stand in for it.
    if (!trayHosts.hasDisplay()) {
        createTrayIcon(false);
        return;
    }
    m_trayWait.setSingleShot(true);
    m_trayWait.setInterval(trayWait);
    connect(&m_trayWait, &QTimer::timeout, this, [this] { setWithoutTray(true); });
    m_trayWait.start();
    trayHosts.startWatching([this](const TrayHosts& hosts) { followHosts(hosts); });
}

void TrayIcon::buildMenu()
{
    m_keepAwakeAction = m_menu.addAction(QStringLiteral("Keep Awake"));
    m_keepAwakeAction->setCheckable(true);
    m_keepAwakeAction->setChecked(m_showsActive);
    connect(m_keepAwakeAction, &QAction::triggered, this, [this](bool checked) {
        if (checked)
            m_appState.activate();
        else
            m_appState.deactivate();
        // A refused activation leaves the item unchecked.
        m_keepAwakeAction->setChecked(m_appState.reasons().isActive());
    });

    m_keepAwakeForMenu.setTitle(QStringLiteral("Keep Awake For"));
    for (const ActivationDuration& duration : ActivationDuration::presets()) {
        m_keepAwakeForMenu.addAction(duration.label(), this,
                                     [this, duration] { m_appState.activateFor(duration); });
    }
    // The time of day is picked in the panel.
    m_keepAwakeForMenu.addAction(QStringLiteral("Until\u2026"), this, [this] {
        openPanel();
        m_panel->popoverView().setSelectedTab(PopoverTab::awake);
    });
    m_menu.addMenu(&m_keepAwakeForMenu);

    m_menu.addSeparator();
    m_menu.addAction(QStringLiteral("Open Stayvane"), this, &TrayIcon::openPanel);
    m_menu.addSeparator();
    m_menu.addAction(QStringLiteral("Quit"), this, [this] { PopoverFooterView::quit(m_appState); });
}

void TrayIcon::createTrayIcon(bool forStatusNotifierHost)
{
    m_trayIcon = std::make_unique<QSystemTrayIcon>();
    m_iconUsesStatusNotifier = forStatusNotifierHost;
    m_trayIcon->setIcon(m_showsActive ? m_activeIcon : m_inactiveIcon);
    m_trayIcon->setToolTip(m_toolTip);
    m_trayIcon->setContextMenu(&m_menu);
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    togglePanel();
                else if (reason == QSystemTrayIcon::MiddleClick)
                    m_appState.toggleActive();
            });
    m_trayIcon->show();
}

void TrayIcon::followHosts(const TrayHosts& hosts)
{
    // Qt serves a StatusNotifierItem host where one runs when the icon is made, else an
    // XEmbed tray, and stays with that kind for the life of the process.
    if (!m_trayIcon && (hosts.statusNotifier || hosts.xembed))
        createTrayIcon(hosts.statusNotifier);
    const bool wasShown = m_isShownInTray;
    const bool isFirstReport = std::exchange(m_isFirstReport, false);
    m_isShownInTray = m_trayIcon && (m_iconUsesStatusNotifier ? hosts.statusNotifier : hosts.xembed);
    if (m_isShownInTray) {
        m_trayWait.stop();
        setWithoutTray(false);
        return;
    }
    if (wasShown)
        Logger::shared().info(QStringLiteral("The system tray went away"));
    else if (isFirstReport)
        Logger::shared().info(
            QStringLiteral("No system tray is available yet; the icon appears when one starts"));
    if (!m_isWithoutTray && !m_trayWait.isActive())
        m_trayWait.start();
}

void TrayIcon::setWithoutTray(bool withoutTray)
{
    if (withoutTray == m_isWithoutTray)
        return;
    m_isWithoutTray = withoutTray;
    m_appState.setPanelIsWindow(withoutTray);
    // The panel is made again in the other form when next opened.
    m_panel.reset();
    if (!withoutTray) {
        Logger::shared().info(QStringLiteral("A system tray appeared; the panel opens from its icon"));
        return;
    }
    Logger::shared().info(QStringLiteral("No system tray found; the panel opens as a window"));
    openPanel();
    if (!m_trayHintSent) {
        m_trayHintSent = true;
        m_appState.notificationService().send(QStringLiteral("Stayvane"), trayHint(currentDesktopNames()));
    }
}

TrayIcon::~TrayIcon()
{
    m_trayHosts.stopWatching();
}

QString TrayIcon::iconSymbol() const
{
    return m_showsActive ? QStringLiteral("cup.and.saucer.fill") : QStringLiteral("cup.and.saucer");
}

void TrayIcon::updateState()
{
    m_updatePending = false;
    updateToolTip();
    if (m_appState.reasons().isActive() == m_showsActive)
        return;
    m_showsActive = m_appState.reasons().isActive();
    if (m_trayIcon)
        m_trayIcon->setIcon(m_showsActive ? m_activeIcon : m_inactiveIcon);
    m_keepAwakeAction->setChecked(m_showsActive);
}

// Set only when the text changes: a tray host is told of every new tooltip.
void TrayIcon::updateToolTip()
{
    const bool active = m_appState.reasons().isActive();
    const auto remaining = active ? m_appState.activationTimer().remaining() : std::nullopt;
    const QString text = toolTipMarkup(trayToolTip(m_appState.reasons().summary(), remaining));
    if (text != m_toolTip) {
        m_toolTip = text;
        if (m_trayIcon)
            m_trayIcon->setToolTip(text);
    }
    if (remaining)
        m_toolTipUpdate.start(untilTimeLeftChanges(*remaining));
    else
        m_toolTipUpdate.stop();
}

void TrayIcon::togglePanel()
{
    if (m_panel && m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    if (m_panel && m_panel->justClosedOnFocusLoss())
        return;
    openPanel();
}

void TrayIcon::openPanel()
{
    if (!m_panel) {
        m_panel = m_isWithoutTray ? std::make_unique<PanelWindow>(m_appState, PanelWindow::Mode::window,
                                                                  trayHint(currentDesktopNames()))
                                  : std::make_unique<PanelWindow>(m_appState);
    }
    m_panel->open(m_trayIcon ? m_trayIcon->geometry() : QRect());
}

} // namespace stayvane
