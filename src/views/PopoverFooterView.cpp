// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PopoverFooterView.h"

#include "core/AppState.h"
#include "views/PanelButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>

namespace stayvane {

// Puts a Quit button at the trailing edge of the panel and sends its click to the static quit(),
// which needs no footer and so can serve other callers with the same shutdown order.
PopoverFooterView::PopoverFooterView(AppState& appState, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(Theme::defaultSpacing);
    layout->addStretch();

    PanelButton::Look look;
    look.kind = PanelButton::Kind::plain;
    look.tint = NamedColor::secondaryLabel;
    look.fontSize = 11;
    look.spacing = 4;
    m_quitButton = new PanelButton(QStringLiteral("power"), QStringLiteral("Quit"), look, this);
    m_quitButton->setObjectName(QStringLiteral("quitButton"));
    layout->addWidget(m_quitButton);
    // The lambda holds appState by reference, so it has to outlive this footer.
    connect(m_quitButton, &QAbstractButton::clicked, this, [&appState] { quit(appState); });
}

void PopoverFooterView::quit(AppState& appState)
{
    // Deactivation comes first: QCoreApplication::quit() asks the event loop to end, and what runs
    // after that is less certain.
    appState.deactivateForQuit();
    QCoreApplication::quit();
}

} // namespace stayvane
