// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PopoverView.h"

#include "views/Divider.h"
#include "views/PopoverFooterView.h"
#include "views/PopoverHeaderView.h"
#include "views/PopoverTabBar.h"
#include "views/TabViewFactory.h"
#include "views/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace stayvane {

PopoverView::PopoverView(AppState& appState, QWidget* parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("popoverView"));
    setFixedWidth(panelWidth);
    setMinimumHeight(minimumPanelHeight);
    setMaximumHeight(maximumPanelHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new PopoverHeaderView(appState, this);
    m_tabBar = new PopoverTabBar(this);
    connect(m_tabBar, &PopoverTabBar::tabSelected, this, &PopoverView::setSelectedTab);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("contentArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_contentHolder = new QWidget;
    m_contentHolder->setAutoFillBackground(false);
    m_contentLayout = new QVBoxLayout(m_contentHolder);
    m_contentLayout->setContentsMargins(16, 12, 16, 12);
    m_contentLayout->setSpacing(0);
    m_contentLayout->addStretch();
    m_scrollArea->setWidget(m_contentHolder);

    m_footer = new PopoverFooterView(appState, this);
    // Keyboard focus that moves into the content, from the tab bar or back from the footer
    // as well as within it, brings the focused control into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_contentHolder->isAncestorOf(now))
            m_scrollArea->ensureWidgetVisible(now);
    });

    layout->addWidget(m_header);
    layout->addWidget(new Divider(0, this));
    layout->addWidget(m_tabBar);
    layout->addWidget(new Divider(0, this));
    layout->addWidget(m_scrollArea, 1);
    layout->addWidget(new Divider(0, this));
    layout->addWidget(m_footer);

    showContent();
}

void PopoverView::setSelectedTab(PopoverTab tab)
{
    // Done before the early return so that the bar also follows calls that did not come from a
    // click on it.
    m_tabBar->setSelectedTab(tab);
    // Choosing the current tab again keeps its view, along with its state and scroll position.
    if (tab == m_selectedTab && m_contentView)
        return;
    m_selectedTab = tab;
    showContent();
}

void PopoverView::showContent()
{
    // The previous tab's view goes away with whatever it held.
    delete m_contentView;
    m_contentView = createTabView(m_selectedTab, m_appState);
    m_contentView->installEventFilter(this);
    m_contentLayout->insertWidget(0, m_contentView);
    keepFooterLastInFocusChain();
    m_scrollArea->verticalScrollBar()->setValue(0);
    updateGeometry();
}

// Made after the footer, the tab's controls come after it in the focus chain: the footer's
// controls are moved behind them, so that the keyboard goes tab bar, content, footer.
void PopoverView::keepFooterLastInFocusChain()
{
    QWidget* previous = nullptr;
    for (QWidget* widget = m_contentView->nextInFocusChain(); m_contentView->isAncestorOf(widget);
         widget = widget->nextInFocusChain()) {
        if (widget->focusPolicy() & Qt::TabFocus)
            previous = widget;
    }
    if (!previous)
        return;
    for (QWidget* widget : m_footer->findChildren<QWidget*>()) {
        if (widget->focusPolicy() & Qt::TabFocus) {
            QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }
}

// The panel's height follows the content's; tell the window when the content grows.
bool PopoverView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_contentView && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    // The event is only observed, and the content view still gets to handle it.
    return QWidget::eventFilter(watched, event);
}

// Adds up the fixed parts and the content's full height, then keeps the sum within the limits: 150
// + 250 = 400 becomes 460, and 150 + 450 = 600 becomes 520, with the rest reached by scrolling.
QSize PopoverView::sizeHint() const
{
    int height = 0;
    const QLayout* layout = this->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // The item's hint honours fixed sizes (the dividers have no hint of their own).
        QLayoutItem* item = layout->itemAt(i);
        // The scroll area is left out because its own hint does not stand for the full content;
        // the holder's hint is added below instead.
        if (item->widget() && item->widget() != m_scrollArea)
            height += item->sizeHint().height();
    }
    height += m_contentHolder->sizeHint().height();
    return {panelWidth, qBound(minimumPanelHeight, height, maximumPanelHeight)};
}

void PopoverView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(NamedColor::windowBackground));
}

} // namespace stayvane
