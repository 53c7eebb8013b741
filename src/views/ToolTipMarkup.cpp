// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ToolTipMarkup.h"

namespace stayvane {

QString toolTipMarkup(const QString& plainText)
{
    if (!plainText.contains(QLatin1Char('<')) && !plainText.contains(QLatin1Char('>')) &&
        !plainText.contains(QLatin1Char('&')))
        return plainText;
    return QStringLiteral("<span>") + plainText.toHtmlEscaped() + QStringLiteral("</span>");
}

} // namespace stayvane
