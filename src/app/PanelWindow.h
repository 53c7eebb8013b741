// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QWidget>

namespace stayvane {

class AppState;
class PopoverView;

// The window of the tray item: a frameless panel holding the popover view, placed next
// to the tray icon, that closes when it loses focus or on Escape, like a popover.
class PanelWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PanelWindow(AppState& appState, QWidget* parent = nullptr);

    PopoverView& popoverView() const { return *m_popoverView; }

    // Shows the panel by the tray icon at iconGeometry (global; empty when unknown).
    void open(const QRect& iconGeometry);
    // True for a moment after the panel closed itself because it lost focus: a click on
    // the tray icon is what took the focus away, and it must not open the panel again.
    bool justClosedOnFocusLoss() const;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void closeIfInactive();

    PopoverView* m_popoverView;
    QRect m_iconGeometry;
    QElapsedTimer m_closedOnFocusLoss;
};

} // namespace stayvane
