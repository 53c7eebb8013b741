// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PanelWindow.h"

#include "app/PanelPlacement.h"
#include "views/PopoverView.h"
#include "views/Symbols.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace stayvane {
namespace {

// Hosts one popover view in a window, decides where that window sits and, in popup mode, when it
// hides. Opening stores the icon's rectangle, settles the size and then places the window; a
// visible popup that changes size is placed again from the stored rectangle. Losing activation
// queues a check that hides the popup and starts a timer, which tells a caller whether a tray
// click is the one that just closed the panel.
constexpr qint64 focusLossClickWindowMs = 300;

} // namespace

PanelWindow::PanelWindow(AppState& appState, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("panelWindow"));
    setWindowTitle(QStringLiteral("Stayvane"));
    setWindowIcon(Symbols::trayIcon(true));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_popoverView = new PopoverView(appState, this);
    layout->addWidget(m_popoverView);
}

void PanelWindow::open(const QRect& iconGeometry)
{
    m_iconGeometry = iconGeometry;
    adjustSize();
    place();
    show();
    raise();
    activateWindow();
}

bool PanelWindow::justClosedOnFocusLoss() const
{
    // The timer is invalid until the first close on focus loss, so a panel that never closed that
    // way gives false. At 299 ms the answer is true, at 300 ms false.
    return m_closedOnFocusLoss.isValid() && m_closedOnFocusLoss.elapsed() < focusLossClickWindowMs;
}

void PanelWindow::place()
{
    QScreen* screen = m_iconGeometry.isValid() ? QGuiApplication::screenAt(m_iconGeometry.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(panelPosition(m_iconGeometry, size(), screen->geometry(), screen->availableGeometry()));
}

// The height follows the selected tab; keep the panel attached to the icon.
void PanelWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        place();
}

void PanelWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) {
        // Decide once the activation has settled: a transient switch (to a pop-up list of
        // the panel, for example) must not close it.
        QTimer::singleShot(0, this, &PanelWindow::closeIfInactive);
    }
}

void PanelWindow::closeIfInactive()
{
    // Checked again because this runs from the event loop, after the state may have changed. An
    // open pop-up of this application also keeps the panel up.
    if (!isVisible() || isActiveWindow() || QApplication::activePopupWidget())
        return;
    m_closedOnFocusLoss.start();
    hide();
}

void PanelWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace stayvane
