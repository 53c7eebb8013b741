// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace stayvane {

// Text a peer chose (a player's or a shortcut's name), fit for one line of a label or a
// log: control and format characters and line breaks become spaces, runs of spaces one,
// and text longer than `longest` characters is cut, ending in an ellipsis.
QString plainText(const QString& text, qsizetype longest);

} // namespace stayvane
