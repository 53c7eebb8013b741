// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PopoverTabBar.h"

#include "views/PopoverTabButton.h"

#include <QHBoxLayout>

namespace stayvane {

// Creates a button for each entry of allPopoverTabs and keeps exactly the selected one
// highlighted. A click first updates the bar and then emits tabSelected, so receivers already see
// the new selectedTab().
PopoverTabBar::PopoverTabBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(0);
    for (const PopoverTab tab : allPopoverTabs) {
        auto* button = new PopoverTabButton(tab, this);
        layout->addWidget(button, 1);
        m_buttons.append(button);
        connect(button, &QAbstractButton::clicked, this, [this, tab] {
            setSelectedTab(tab);
            Q_EMIT tabSelected(tab);
        });
    }
    setSelectedTab(m_selectedTab);
}

// Emits nothing, so a receiver of tabSelected can call it again without causing a loop.
void PopoverTabBar::setSelectedTab(PopoverTab tab)
{
    m_selectedTab = tab;
    for (PopoverTabButton* button : m_buttons)
        button->setSelected(button->tab() == tab);
}

} // namespace stayvane
