// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/AppStateView.h"

#include "core/AppState.h"

namespace stayvane {

// Ties a widget's refreshes to its visibility: showing subscribes to the state and refreshes at
// once, hiding drops the subscription, and announcements in between are merged into one queued
// refresh.
AppStateView::AppStateView(AppState& appState, QWidget* parent) : QWidget(parent), m_appState(appState) {}

void AppStateView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_subscription)
        m_subscription =
            connect(&m_appState, &ObservableObject::willChange, this, &AppStateView::scheduleRefresh);
    runRefresh();
}

void AppStateView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    disconnect(m_subscription);
    m_subscription = {};
}

void AppStateView::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refreshing, so a change announced during refresh() queues another run
            // instead of being lost.
            m_refreshPending = false;
            if (isVisible())
                runRefresh();
        },
        Qt::QueuedConnection);
}

void AppStateView::runRefresh()
{
    ++m_refreshCount;
    refresh();
}

} // namespace stayvane
