// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/AppListEditor.h"

#include "core/AppState.h"
#include "services/AppRunningWatcher.h"
#include "views/PanelButton.h"
#include "views/TextLabel.h"
#include "views/ToolTipMarkup.h"

#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace stayvane {
namespace {

// Shows the trigger's app names as removable rows and offers running programs to add. Edits go one
// way: a click or Enter changes the list in AppState through addName() or removeName(), and
// refresh() then rebuilds the rows from that list. The widget keeps only a copy of the names it
// last drew, to tell whether the rows are out of date. The chooser is filled from the running-apps
// watcher, less the names already listed.
constexpr int chooserHeight = 140;

PanelButton::Look smallLook()
{
    PanelButton::Look look;
    look.fontSize = 11;
    return look;
}

} // namespace

AppListEditor::Entries AppListEditor::runningApps(AppState& appState)
{
    return {[&appState] { return appState.triggerAppNames(); },
            [&appState](const QStringList& names) { appState.setTriggerAppNames(names); },
            [&appState] { return appState.appRunningWatcher().runningExecutables(); },
            [&appState] { appState.appRunningWatcher().refreshRunningExecutables(); },
            QStringLiteral("No apps chosen"),
            QStringLiteral("Filter, or type a program name"),
            QStringLiteral("Add an app"),
            QStringLiteral("Remove ")};
}

AppListEditor::AppListEditor(AppState& appState, QWidget* parent)
    : AppListEditor(appState, runningApps(appState), parent)
{}

AppListEditor::AppListEditor(AppState& appState, Entries entries, QWidget* parent)
    : AppStateView(appState, parent), m_entries(std::move(entries))
{
    setObjectName(QStringLiteral("appListEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(46, 0, 12, 7);
    layout->setSpacing(2);

    m_namesLayout = new QVBoxLayout;
    m_namesLayout->setContentsMargins(0, 0, 0, 0);
    m_namesLayout->setSpacing(0);
    layout->addLayout(m_namesLayout);
    m_emptyHint = new TextLabel(m_entries.emptyHint, 11, QFont::Normal, NamedColor::secondaryLabel, this);
    layout->addWidget(m_emptyHint);

    m_addButton =
        new PanelButton(QStringLiteral("plus.circle.fill"), QStringLiteral("Add…"), smallLook(), this);
    m_addButton->setObjectName(QStringLiteral("addAppButton"));
    m_addButton->setAccessibleName(m_entries.addName);
    connect(m_addButton, &QAbstractButton::clicked, this,
            [this] { isChooserOpen() ? closeChooser() : openChooser(); });
    layout->addWidget(m_addButton, 0, Qt::AlignLeft);

    m_chooser = new QWidget(this);
    auto* chooserLayout = new QVBoxLayout(m_chooser);
    chooserLayout->setContentsMargins(0, 0, 0, 0);
    chooserLayout->setSpacing(2);
    m_filter = new QLineEdit(m_chooser);
    m_filter->setObjectName(QStringLiteral("appFilter"));
    m_filter->setPlaceholderText(m_entries.filterHint);
    m_filter->setClearButtonEnabled(true);
    chooserLayout->addWidget(m_filter);
    m_choices = new QListWidget(m_chooser);
    m_choices->setObjectName(QStringLiteral("runningApps"));
    m_choices->setFixedHeight(chooserHeight);
    chooserLayout->addWidget(m_choices);
    m_chooser->hide();
    layout->addWidget(m_chooser);

    connect(m_filter, &QLineEdit::textChanged, this, &AppListEditor::fillChooser);
    connect(m_filter, &QLineEdit::returnPressed, this, &AppListEditor::addChosenOrTyped);
    connect(m_choices, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { addName(item->text()); });
    connect(m_choices, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { addName(item->text()); });
    refresh();
}

QStringList AppListEditor::shownNames() const
{
    return m_shownNames;
}

// Asks whether the chooser itself was hidden, not whether it is on screen, so it still counts as
// open while the surrounding window is not shown.
bool AppListEditor::isChooserOpen() const
{
    return !m_chooser->isHidden();
}

QStringList AppListEditor::offeredNames() const
{
    QStringList names;
    for (int row = 0; row < m_choices->count(); ++row)
        names.append(m_choices->item(row)->text());
    return names;
}

void AppListEditor::openChooser()
{
    m_filter->clear();
    m_chooser->show();
    m_filter->setFocus();
    fillChooser();
    if (m_entries.gatherOffers)
        m_entries.gatherOffers();
}

void AppListEditor::closeChooser()
{
    m_chooser->hide();
}

QWidget* AppListEditor::nameRow(const QString& name)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new TextLabel(name, 11, QFont::Normal, NamedColor::primaryLabel, row);
    // A long name is cut at the edge rather than widening the panel.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setToolTip(toolTipMarkup(name));
    layout->addWidget(label, 1);
    auto* remove = new PanelButton(QStringLiteral("xmark.circle.fill"), QString(), smallLook(), row);
    remove->setTint(NamedColor::secondaryLabel);
    remove->setObjectName(QStringLiteral("removeApp"));
    remove->setAccessibleName(m_entries.removeName + name);
    remove->setToolTip(toolTipMarkup(m_entries.removeName + name));
    connect(remove, &QAbstractButton::clicked, this, [this, name] { removeName(name); });
    layout->addWidget(remove);
    return row;
}

void AppListEditor::addName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    QStringList names = m_entries.listed();
    if (!names.contains(trimmed))
        m_entries.store(names << trimmed);
    closeChooser();
}

void AppListEditor::removeName(const QString& name)
{
    QStringList names = m_entries.listed();
    names.removeAll(name);
    m_entries.store(names);
}

// With "fire" typed and only "firefox" left, this adds "firefox"; with "firefox" and "firewalld"
// left, it adds "fire".
void AppListEditor::addChosenOrTyped()
{
    // Enter takes the one program left by the filter, else the typed name as it is.
    addName(m_choices->count() == 1 ? m_choices->item(0)->text() : m_filter->text());
}

void AppListEditor::fillChooser()
{
    const QStringList listed = m_entries.listed();
    const QString filter = m_filter->text().trimmed();
    QStringList offered;
    for (const QString& name : m_entries.offered()) {
        if (!listed.contains(name) && name.contains(filter, Qt::CaseInsensitive))
            offered.append(name);
    }
    if (offered == offeredNames())
        return;
    m_choices->clear();
    m_choices->addItems(offered);
}

void AppListEditor::refresh()
{
    const QStringList names = m_entries.listed();
    if (names != m_shownNames) {
        while (QLayoutItem* item = m_namesLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& name : names)
            m_namesLayout->addWidget(nameRow(name));
        m_shownNames = names;
    }
    m_emptyHint->setVisible(names.isEmpty());
    if (isChooserOpen())
        fillChooser();
}

} // namespace stayvane
