// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"

class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace stayvane {

class PanelButton;
class TextLabel;

// The programs the running-apps trigger looks for: one line per name with a button that
// removes it, and "Add…", which opens a chooser of the user's running programs (filtered
// by what is typed; a typed name that is not running can be added too).
class AppListEditor : public AppStateView
{
    Q_OBJECT
public:
    explicit AppListEditor(AppState& appState, QWidget* parent = nullptr);

    // The names shown, in order.
    QStringList shownNames() const;
    bool isChooserOpen() const;
    QStringList offeredNames() const;
    void openChooser();
    void closeChooser();

protected:
    void refresh() override;

private:
    QWidget* nameRow(const QString& name);
    void addName(const QString& name);
    void removeName(const QString& name);
    void addChosenOrTyped();
    void fillChooser();

    QVBoxLayout* m_namesLayout = nullptr;
    TextLabel* m_emptyHint = nullptr;
    PanelButton* m_addButton = nullptr;
    QWidget* m_chooser = nullptr;
    QLineEdit* m_filter = nullptr;
    QListWidget* m_choices = nullptr;
    QStringList m_shownNames;
};

} // namespace stayvane
