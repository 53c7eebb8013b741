// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/SectionCaption.h"

#include "views/TextLabel.h"

#include <QVBoxLayout>

namespace stayvane {

// Builds a card's heading and the column that stacks that heading over the card. captionedSection
// gets its heading from sectionCaption and returns one widget for a tab to lay out.
TextLabel* sectionCaption(const QString& title, QWidget* parent)
{
    auto* caption = new TextLabel(title, 12, QFont::Medium, NamedColor::secondaryLabel, parent);
    caption->setContentsMargins(4, 0, 0, 0);
    return caption;
}

QWidget* captionedSection(const QString& title, QWidget* card, QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(sectionCaption(title, section));
    // The card may arrive without a parent, as the Settings tab's cards do; from here on section
    // owns it and deletes it.
    card->setParent(section);
    layout->addWidget(card);
    return section;
}

} // namespace stayvane
