// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/TrayIcon.h"

#include "core/ActivationTimer.h"
#include "core/AppState.h"
#include "platform/log/Logger.h"
#include "platform/session/CurrentDesktop.h"
#include "platform/session/SessionType.h"
#include "services/NotificationService.h"
#include "views/PanelWindow.h"
#include "views/PopoverFooterView.h"
#include "views/PopoverView.h"
#include "views/Symbols.h"
#include "views/ToolTipMarkup.h"
#include "views/TrayHint.h"
#include "views/TrayToolTip.h"

#include <QGuiApplication>

namespace stayvane {

TrayIcon::TrayIcon(AppState& appState, QObject* parent)
    : QObject(parent), m_appState(appState), m_inactiveIcon(Symbols::trayIcon(false)),
      m_activeIcon(Symbols::trayIcon(true))
{
    m_showsActive = appState.isActive();
    m_trayIcon.setIcon(m_showsActive ? m_activeIcon : m_inactiveIcon);
    buildMenu();
    m_toolTipUpdate.setSingleShot(true);
    connect(&m_toolTipUpdate, &QTimer::timeout, this, &TrayIcon::updateToolTip);
    updateToolTip();

    connect(&m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
        else if (reason == QSystemTrayIcon::MiddleClick)
            m_appState.toggleActive();
    });
    // Icon, menu and tooltip follow AppState, read once the announced value is stored.
    connect(&appState, &ObservableObject::willChange, this, [this] {
        if (m_updatePending)
            return;
        m_updatePending = true;
        QMetaObject::invokeMethod(this, &TrayIcon::updateState, Qt::QueuedConnection);
    });

    if (currentSessionType() == SessionType::wayland)
        Logger::shared().info(waylandPlacementLimitation);
    m_trayIcon.show();

    // Only a real display server has tray hosts; elsewhere there is nothing to wait for.
    const QString platform = QGuiApplication::platformName();
    const bool hasDisplayServer =
        platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
    if (hasDisplayServer && !QSystemTrayIcon::isSystemTrayAvailable()) {
        Logger::shared().info(
            QStringLiteral("No system tray is available yet; the icon appears when one starts"));
        m_trayCheck.setSingleShot(true);
        connect(&m_trayCheck, &QTimer::timeout, this, &TrayIcon::checkTray);
        m_trayCheck.start(trayWait);
    }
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
        m_keepAwakeAction->setChecked(m_appState.isActive());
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
    m_trayIcon.setContextMenu(&m_menu);
}

void TrayIcon::checkTray()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available == !m_isWithoutTray)
        return;
    setWithoutTray(!available);
    // Looked for again only while the window stands in for it.
    if (m_isWithoutTray)
        m_trayCheck.start(trayRecheck);
}

void TrayIcon::setWithoutTray(bool withoutTray)
{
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

TrayIcon::~TrayIcon() = default;

QString TrayIcon::iconSymbol() const
{
    return m_showsActive ? QStringLiteral("cup.and.saucer.fill") : QStringLiteral("cup.and.saucer");
}

void TrayIcon::updateState()
{
    m_updatePending = false;
    updateToolTip();
    if (m_appState.isActive() == m_showsActive)
        return;
    m_showsActive = m_appState.isActive();
    m_trayIcon.setIcon(m_showsActive ? m_activeIcon : m_inactiveIcon);
    m_keepAwakeAction->setChecked(m_showsActive);
}

// Set only when the text changes: a tray host is told of every new tooltip.
void TrayIcon::updateToolTip()
{
    const bool active = m_appState.isActive();
    const auto remaining = active ? m_appState.activationTimer().remaining() : std::nullopt;
    const QString text = toolTipMarkup(trayToolTip(m_appState.keepAwakeSummary(), remaining));
    if (text != m_trayIcon.toolTip())
        m_trayIcon.setToolTip(text);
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
    m_panel->open(m_trayIcon.geometry());
}

} // namespace stayvane
