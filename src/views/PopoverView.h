// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/PopoverTab.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace stayvane {

class AppState;
class PopoverFooterView;
class PopoverHeaderView;
class PopoverTabBar;

// The panel's content: header, tab bar, the selected tab's view in a scrolling area,
// and the footer. 320 wide; between 460 and 520 high, following its content.
class PopoverView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 320;
    static constexpr int minimumPanelHeight = 460;
    static constexpr int maximumPanelHeight = 520;

    explicit PopoverView(AppState& appState, QWidget* parent = nullptr);

    PopoverTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(PopoverTab tab);

    // The selected tab's view; the only tab view that exists.
    QWidget* contentView() const { return m_contentView; }
    PopoverHeaderView& header() const { return *m_header; }
    PopoverTabBar& tabBar() const { return *m_tabBar; }
    PopoverFooterView& footer() const { return *m_footer; }
    QScrollArea& scrollArea() const { return *m_scrollArea; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showContent();
    void keepFooterLastInFocusChain();

    AppState& m_appState;
    PopoverTab m_selectedTab = PopoverTab::awake;
    PopoverHeaderView* m_header;
    PopoverTabBar* m_tabBar;
    QScrollArea* m_scrollArea;
    QWidget* m_contentHolder;
    QVBoxLayout* m_contentLayout;
    QPointer<QWidget> m_contentView;
    PopoverFooterView* m_footer;
};

} // namespace stayvane
