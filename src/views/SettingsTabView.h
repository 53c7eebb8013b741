// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"
#include "views/Theme.h"

#include <QList>

class QPushButton;

namespace stayvane {

class OptionRow;
class SymbolView;
class TextLabel;

// The Settings tab: the application's switches; under the hotkey's, what binds the hotkey
// and where the user changes it, or while nothing binds it, why not and what the user can
// do about it (bind it again, add it to the desktop's shortcuts, or bind our command line
// in the desktop's own settings); and an About card with the version, whether virtual
// displays can be made here, and the lid state. The tab keeps no state: every switch
// writes AppState, and every condition is read again on each refresh.
class SettingsTabView : public AppStateView
{
    Q_OBJECT
public:
    // The About card's version text: the version the program was built as.
    static QString versionText();

    explicit SettingsTabView(AppState& appState, QWidget* parent = nullptr);

    // The command that toggles keep-awake from a shortcut the desktop's settings bind.
    static inline const QString toggleCommand = QStringLiteral("stayvane --toggle");

protected:
    void refresh() override;

private:
    QWidget* generalSection();
    QWidget* aboutSection();
    QWidget* hotkeyDetailsRows(QWidget* parent);
    QWidget* toggleCommandLines(QWidget* parent);
    void refreshHotkeyDetails();
    void showHotkeyWarning(const QString& text, const QString& button = {});
    OptionRow* settingsToggleRow(QWidget* parent, const QString& icon, const QString& title,
                                 const QString& subtitle, bool wrapsText = false);
    QWidget* infoRow(QWidget* parent, const QString& label, const QString& value, TextLabel*& valueLabel);

    QList<OptionRow*> m_generalRows;
    OptionRow* m_launchAtLoginRow = nullptr;
    OptionRow* m_restoreLastConfigRow = nullptr;
    OptionRow* m_hotkeyRow = nullptr;
    OptionRow* m_notificationsRow = nullptr;
    OptionRow* m_showInTaskbarRow = nullptr;
    OptionRow* m_autoActivateRow = nullptr;
    OptionRow* m_automaticModeRow = nullptr;
    OptionRow* m_automaticRowsNoticeRow = nullptr;
    QWidget* m_hotkeyDetails = nullptr;
    QWidget* m_hotkeyWarning = nullptr;
    TextLabel* m_hotkeyWarningLabel = nullptr;
    // Asks the desktop's shortcut service to bind the hotkey (again), or adds it to the
    // desktop's shortcut settings.
    QPushButton* m_bindButton = nullptr;
    TextLabel* m_hotkeyPlace = nullptr;
    // Where the desktop binds no shortcut for applications: the command to bind by hand
    // and the button that copies it.
    QWidget* m_toggleCommandRow = nullptr;
    TextLabel* m_commandHint = nullptr;
    QPushButton* m_copyCommandButton = nullptr;
    TextLabel* m_versionLabel = nullptr;
    SymbolView* m_apiSymbol = nullptr;
    TextLabel* m_apiLabel = nullptr;
    // Why no backend works here; hidden while one does.
    TextLabel* m_apiReason = nullptr;
    TextLabel* m_lidLabel = nullptr;
};

} // namespace stayvane
