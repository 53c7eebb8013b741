// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PlaceholderTabView.h"

#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QVBoxLayout>

namespace stayvane {

// Shows the tab's symbol above its title, both centred and in the secondary label colour. The
// strings come from the PopoverTab lookups at construction, and the widget keeps no reference to
// the tab afterwards.
PlaceholderTabView::PlaceholderTabView(PopoverTab tab, QWidget* parent) : QWidget(parent)
{
    // The name starts with the raw value: PopoverTab::audio gives "audioTabView".
    setObjectName(rawValue(tab) + QStringLiteral("TabView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 40, 0, 0);
    layout->setSpacing(Theme::defaultSpacing);
    layout->addWidget(new SymbolView(symbolName(tab), 28, NamedColor::secondaryLabel, 0, this), 0,
                      Qt::AlignHCenter);
    layout->addWidget(new TextLabel(title(tab), 14, QFont::DemiBold, NamedColor::secondaryLabel, this), 0,
                      Qt::AlignHCenter);
}

} // namespace stayvane
