// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PopoverHeaderView.h"

#include "core/ActivationTimer.h"
#include "core/AppState.h"
#include "views/Card.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"
#include "views/ToolTipMarkup.h"

#include <QHBoxLayout>

namespace stayvane {

PopoverHeaderView::PopoverHeaderView(AppState& appState, QWidget* parent) : AppStateView(appState, parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(Theme::defaultSpacing);
    layout->addWidget(new SymbolView(QStringLiteral("cup.and.saucer.fill"), 18, NamedColor::accent, 0, this));
    auto* name =
        new TextLabel(QStringLiteral("Stayvane"), 15, QFont::DemiBold, NamedColor::primaryLabel, this);
    layout->addWidget(name);
    layout->addStretch();

    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    m_statusDot = new Card(4, NamedColor::orange, 1.0, this);
    m_statusDot->setFixedSize(8, 8);
    m_statusDot->setObjectName(QStringLiteral("statusDot"));
    m_statusLabel =
        new TextLabel(QStringLiteral("Idle"), 12, QFont::Normal, NamedColor::secondaryLabel, this);
    m_statusLabel->setObjectName(QStringLiteral("statusCaption"));
    // A long reason ("Active — VLC media player is playing, …") is cut; its tooltip has it whole.
    m_statusLabel->setElideMode(Qt::ElideRight);
    m_timeLeftLabel = new TextLabel(QString(), 12, QFont::Normal, NamedColor::secondaryLabel, this);
    m_timeLeftLabel->setObjectName(QStringLiteral("timeLeft"));
    m_timeLeftLabel->hide();
    status->addWidget(m_statusDot);
    status->addWidget(m_statusLabel);
    status->addWidget(m_timeLeftLabel);
    layout->addLayout(status);

    m_countdown.setInterval(1000);
    connect(&m_countdown, &QTimer::timeout, this, &PopoverHeaderView::showTimeLeft);
    refresh();
}

QString PopoverHeaderView::formatTimeLeft(std::chrono::seconds remaining)
{
    // A deadline that has just passed may give a negative count, which is shown as "0:00 left".
    const qint64 total = qMax<qint64>(remaining.count(), 0);
    const qint64 hours = total / 3600;
    // The minutes are what remains after whole hours: 3605 seconds give 1 hour, 60 % 60 = 0
    // minutes and 5 seconds, so "1:00:05 left". With no hours the minutes are not padded.
    const qint64 minutes = total / 60 % 60;
    const qint64 seconds = total % 60;
    const QString clock = hours > 0
                              ? QStringLiteral("%1:%2:%3")
                                    .arg(hours)
                                    .arg(minutes, 2, 10, QLatin1Char('0'))
                                    .arg(seconds, 2, 10, QLatin1Char('0'))
                              : QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
    return clock + QStringLiteral(" left");
}

QString PopoverHeaderView::timeLeftText() const
{
    // isHidden() looks at the label's own flag, not at whether it is on screen, so the text can be
    // read while the panel is closed. A hidden label may still hold old text, hence the empty
    // string.
    return m_timeLeftLabel->isHidden() ? QString() : m_timeLeftLabel->text();
}

void PopoverHeaderView::hideEvent(QHideEvent* event)
{
    AppStateView::hideEvent(event);
    m_countdown.stop();
}

// Runs on each tick and from refresh(). The remaining time is asked for anew every time rather
// than counted down here, so late or skipped ticks cannot make the label drift.
void PopoverHeaderView::showTimeLeft()
{
    const auto remaining = appState().activationTimer().remaining();
    // No value means that no timed activation runs. The timer stops itself here, so a countdown
    // that ends between two refreshes does not go on ticking.
    if (!remaining) {
        m_countdown.stop();
        m_timeLeftLabel->hide();
        return;
    }
    m_timeLeftLabel->setText(formatTimeLeft(*remaining));
    m_timeLeftLabel->show();
}

QString PopoverHeaderView::statusText() const
{
    return m_statusLabel->text();
}

void PopoverHeaderView::refresh()
{
    const bool isActive = appState().reasons().isActive();
    m_statusDot->setFill(isActive ? NamedColor::green : NamedColor::orange);
    const QString summary = appState().reasons().summary();
    m_statusLabel->setText(summary);
    m_statusLabel->setToolTip(toolTipMarkup(summary));
    showTimeLeft();
    // The header is built hidden and refreshed again when shown: only count down on screen.
    if (appState().activationTimer().isRunning() && isVisible()) {
        if (!m_countdown.isActive())
            m_countdown.start();
    } else {
        m_countdown.stop();
    }
}

} // namespace stayvane
