// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace stayvane {

class AppState;

// A view that shows AppState. AppState announces a change before it stores the value,
// so the view re-reads one event-loop turn later (several announcements in one turn
// give one refresh). While the view is hidden it does not listen at all, and it
// re-reads when it is shown again.
class AppStateView : public QWidget
{
    Q_OBJECT
public:
    explicit AppStateView(AppState& appState, QWidget* parent = nullptr);

    AppState& appState() const { return m_appState; }
    int refreshCount() const { return m_refreshCount; }

protected:
    // Updates everything the view shows from AppState and its services.
    virtual void refresh() = 0;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    void runRefresh();

    AppState& m_appState;
    QMetaObject::Connection m_subscription;
    bool m_refreshPending = false;
    int m_refreshCount = 0;
};

} // namespace stayvane
