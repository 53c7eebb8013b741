// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PanelWindow.h"

#include "views/PanelPlacement.h"
#include "views/PopoverView.h"
#include "views/Symbols.h"
#include "views/TextLabel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace stayvane {
namespace {

constexpr qint64 focusLossClickWindowMs = 300;

Qt::WindowFlags flagsFor(PanelWindow::Mode mode)
{
    if (mode == PanelWindow::Mode::window)
        return Qt::Window;
    return Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

} // namespace

PanelWindow::PanelWindow(AppState& appState, Mode mode, const QString& notice, QWidget* parent)
    : QWidget(parent, flagsFor(mode)), m_mode(mode)
{
    setObjectName(QStringLiteral("panelWindow"));
    setWindowTitle(QStringLiteral("Stayvane"));
    setWindowIcon(Symbols::appIcon());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_popoverView = new PopoverView(appState, this);
    if (!notice.isEmpty()) {
        m_notice = new TextLabel(notice, 11, QFont::Normal, NamedColor::primaryLabel, this);
        m_notice->setObjectName(QStringLiteral("trayNotice"));
        m_notice->setWordWrap(true);
        m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_notice->setContentsMargins(12, 8, 12, 8);
        // As wide as the popover view, and never wider.
        m_notice->setFixedWidth(PopoverView::panelWidth);
        layout->addWidget(m_notice);
    }
    layout->addWidget(m_popoverView);
}

void PanelWindow::open(const QRect& iconGeometry)
{
    m_iconGeometry = iconGeometry;
    adjustSize();
    if (m_mode == Mode::popup || !isVisible())
        place();
    show();
    raise();
    activateWindow();
}

bool PanelWindow::justClosedOnFocusLoss() const
{
    return m_closedOnFocusLoss.isValid() && m_closedOnFocusLoss.elapsed() < focusLossClickWindowMs;
}

void PanelWindow::place()
{
    QScreen* screen = m_iconGeometry.isValid() ? QGuiApplication::screenAt(m_iconGeometry.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    if (m_mode == Mode::window) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
        return;
    }
    move(panelPosition(m_iconGeometry, size(), screen->geometry(), screen->availableGeometry()));
}

// The height follows the selected tab; keep the panel attached to the icon.
void PanelWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible() && m_mode == Mode::popup)
        place();
}

void PanelWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (m_mode == Mode::popup && event->type() == QEvent::ActivationChange && !isActiveWindow() &&
        isVisible()) {
        // Decide once the activation has settled: a transient switch (to a pop-up list of
        // the panel, for example) must not close it.
        QTimer::singleShot(0, this, &PanelWindow::closeIfInactive);
    }
}

void PanelWindow::closeIfInactive()
{
    if (!isVisible() || isActiveWindow() || QApplication::activePopupWidget())
        return;
    m_closedOnFocusLoss.start();
    hide();
}

void PanelWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_mode == Mode::popup) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace stayvane
