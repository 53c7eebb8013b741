// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"

#include <QTimer>
#include <chrono>

namespace stayvane {

class Card;
class TextLabel;

// The panel's header: the cup, the product name and whether keep-awake is active, with
// the time left while a timed activation runs.
class PopoverHeaderView : public AppStateView
{
    Q_OBJECT
public:
    explicit PopoverHeaderView(AppState& appState, QWidget* parent = nullptr);

    // "1:29:59 left"; minutes and seconds only under an hour ("4:05 left").
    static QString formatTimeLeft(std::chrono::seconds remaining);

    const Card& statusDot() const { return *m_statusDot; }
    QString statusText() const;
    // Empty while no timed activation runs.
    QString timeLeftText() const;
    bool isCountingDown() const { return m_countdown.isActive(); }

protected:
    void refresh() override;
    void hideEvent(QHideEvent* event) override;

private:
    void showTimeLeft();

    Card* m_statusDot;
    TextLabel* m_statusLabel;
    TextLabel* m_timeLeftLabel;
    // Ticks once a second, only while the header is visible and a timed activation runs.
    QTimer m_countdown;
};

} // namespace stayvane
