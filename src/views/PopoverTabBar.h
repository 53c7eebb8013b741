// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/PopoverTab.h"

#include <QList>
#include <QWidget>

namespace stayvane {

class PopoverTabButton;

// One button per tab, sharing the bar's width equally.
class PopoverTabBar : public QWidget
{
    Q_OBJECT
public:
    explicit PopoverTabBar(QWidget* parent = nullptr);

    PopoverTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(PopoverTab tab);
    const QList<PopoverTabButton*>& buttons() const { return m_buttons; }

Q_SIGNALS:
    void tabSelected(PopoverTab tab);

private:
    PopoverTab m_selectedTab = PopoverTab::awake;
    QList<PopoverTabButton*> m_buttons;
};

} // namespace stayvane
