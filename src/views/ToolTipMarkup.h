// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace stayvane {

// A tooltip's text as it is given to Qt or the tray. Tooltips may be read as markup (Qt's
// own guess from the text, StatusNotifierItem hosts), and names in them come from outside:
// a text with markup's characters is escaped and marked as markup, so that it reads the same
// everywhere and never loads anything; any other text goes as it is.
QString toolTipMarkup(const QString& plainText);

} // namespace stayvane
