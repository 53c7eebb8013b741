#include "views/PopoverHeaderView.h"

#include "app/AppState.h"
#include "views/Card.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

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
    status->addWidget(m_statusDot);
    status->addWidget(m_statusLabel);
    layout->addLayout(status);
    refresh();
}

QString PopoverHeaderView::statusText() const
{
    return m_statusLabel->text();
}

void PopoverHeaderView::refresh()
{
    const bool isActive = appState().isActive();
    m_statusDot->setFill(isActive ? NamedColor::green : NamedColor::orange);
    m_statusLabel->setText(isActive ? QStringLiteral("Active") : QStringLiteral("Idle"));
}

} // namespace stayvane
