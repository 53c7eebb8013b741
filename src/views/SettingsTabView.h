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

    // The switch rows of the General card, top to bottom.
    const QList<OptionRow*>& generalRows() const { return m_generalRows; }
    OptionRow* generalRow(const QString& title) const;
    OptionRow& launchAtLoginRow() const { return *m_launchAtLoginRow; }
    OptionRow& hotkeyRow() const { return *m_hotkeyRow; }

    // The command that toggles keep-awake from a shortcut the desktop's settings bind.
    static inline const QString toggleCommand = QStringLiteral("stayvane --toggle");

    // Everything under the hotkey's switch: the warning, where to change the shortcut, and
    // the command line.
    QWidget& hotkeyDetails() const { return *m_hotkeyDetails; }
    QWidget& hotkeyWarning() const { return *m_hotkeyWarning; }
    QString hotkeyWarningText() const;
    // Where the user changes (or chooses) the keys the desktop binds.
    const TextLabel& hotkeyPlace() const { return *m_hotkeyPlace; }
    // Asks the desktop's shortcut service to bind the hotkey (again), or adds it to the
    // desktop's shortcut settings.
    QPushButton& bindButton() const { return *m_bindButton; }
    // Where the desktop binds no shortcut for applications: the command to bind by hand
    // and the button that copies it.
    QWidget& toggleCommandRow() const { return *m_toggleCommandRow; }
    QPushButton& copyCommandButton() const { return *m_copyCommandButton; }

    QString versionValue() const;
    QString apiStatusText() const;
    NamedColor apiStatusColor() const;
    const SymbolView& apiStatusSymbol() const { return *m_apiSymbol; }
    // Why no backend works here; hidden while one does.
    const TextLabel& apiUnavailableReason() const { return *m_apiReason; }
    QString lidStateText() const;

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
    QPushButton* m_bindButton = nullptr;
    TextLabel* m_hotkeyPlace = nullptr;
    QWidget* m_toggleCommandRow = nullptr;
    TextLabel* m_commandHint = nullptr;
    QPushButton* m_copyCommandButton = nullptr;
    TextLabel* m_versionLabel = nullptr;
    SymbolView* m_apiSymbol = nullptr;
    TextLabel* m_apiLabel = nullptr;
    TextLabel* m_apiReason = nullptr;
    TextLabel* m_lidLabel = nullptr;
};

} // namespace stayvane
