// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/PlainText.h"

namespace stayvane {

QString plainText(const QString& text, qsizetype longest)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        const bool invisible = category == QChar::Other_Control || category == QChar::Other_Format ||
                               category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        clean += invisible ? QLatin1Char(' ') : c;
    }
    clean = clean.simplified();
    if (clean.size() > longest)
        clean = clean.left(longest - 1) + QChar(0x2026);
    return clean;
}

} // namespace stayvane
