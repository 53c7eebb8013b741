// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace stayvane {

class TextLabel;

// The small secondary title above a card of a tab.
TextLabel* sectionCaption(const QString& title, QWidget* parent);

// The caption with its card below it, as one widget; takes the card as a child.
QWidget* captionedSection(const QString& title, QWidget* card, QWidget* parent);

} // namespace stayvane
