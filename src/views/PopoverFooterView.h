// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace stayvane {

class AppState;
class PanelButton;

// The panel's footer with the Quit button.
class PopoverFooterView : public QWidget
{
    Q_OBJECT
public:
    explicit PopoverFooterView(AppState& appState, QWidget* parent = nullptr);

    // What Quit does wherever it is offered: deactivate fully, then end the event loop.
    static void quit(AppState& appState);

    PanelButton& quitButton() const { return *m_quitButton; }

private:
    PanelButton* m_quitButton;
};

} // namespace stayvane
