// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"

#include <functional>

class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace stayvane {

class PanelButton;
class TextLabel;

// A list a trigger follows: one line per entry with a button that removes it, and "Add…",
// which opens a chooser of offered entries (filtered by what is typed; a typed entry that is
// not offered can be added too). By default the programs the running-apps trigger looks for,
// offered from the user's running programs.
class AppListEditor : public AppStateView
{
    Q_OBJECT
public:
    // What the editor edits, and the words it shows for it.
    struct Entries
    {
        std::function<QStringList()> listed;
        std::function<void(const QStringList&)> store;
        std::function<QStringList()> offered;
        // Asked when the chooser opens, for offers that take a moment to gather.
        std::function<void()> gatherOffers;
        QString emptyHint;
        QString filterHint;
        QString addName;    // "Add an app"
        QString removeName; // "Remove ", followed by the entry
    };
    static Entries runningApps(AppState& appState);

    explicit AppListEditor(AppState& appState, QWidget* parent = nullptr);
    AppListEditor(AppState& appState, Entries entries, QWidget* parent = nullptr);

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
    Entries m_entries;
    QStringList m_shownNames;
};

} // namespace stayvane
