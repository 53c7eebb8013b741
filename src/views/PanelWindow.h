// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QWidget>

class QLabel;

namespace stayvane {

class AppState;
class PopoverView;

// The window of the tray item: a frameless panel holding the popover view, placed next
// to the tray icon, that closes when it loses focus or on Escape, like a popover. Without
// a tray it is a normal window with a taskbar entry, that closes only when asked to, and
// tells above the popover view how to get a tray icon.
class PanelWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Mode
    {
        popup,
        window
    };

    // notice is shown above the popover view; empty for none.
    explicit PanelWindow(AppState& appState, Mode mode = Mode::popup, const QString& notice = {},
                         QWidget* parent = nullptr);

    PopoverView& popoverView() const { return *m_popoverView; }
    Mode mode() const { return m_mode; }
    // Null without a notice.
    const QLabel* notice() const { return m_notice; }

    // Shows the panel by the tray icon at iconGeometry (global; empty when unknown), or in
    // the middle of the screen as a window.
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

    Mode m_mode;
    QLabel* m_notice = nullptr;
    PopoverView* m_popoverView;
    QRect m_iconGeometry;
    QElapsedTimer m_closedOnFocusLoss;
};

} // namespace stayvane
