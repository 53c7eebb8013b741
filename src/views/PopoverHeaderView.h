#pragma once

#include "views/AppStateView.h"

namespace stayvane {

class Card;
class TextLabel;

// The panel's header: the cup, the product name and whether keep-awake is active.
class PopoverHeaderView : public AppStateView
{
    Q_OBJECT
public:
    explicit PopoverHeaderView(AppState& appState, QWidget* parent = nullptr);

    const Card& statusDot() const { return *m_statusDot; }
    QString statusText() const;

protected:
    void refresh() override;

private:
    Card* m_statusDot;
    TextLabel* m_statusLabel;
};

} // namespace stayvane
