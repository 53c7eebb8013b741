// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/PrintableText.h"

namespace stayvane {
namespace {

bool isInvisible(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

// Only the part that can be shown is looked at: a text of megabytes costs no more than
// one of a few hundred characters.
QString printableText(QStringView text, qsizetype longest)
{
    QString clean;
    clean.reserve(qMin(text.size(), longest + 1));
    bool pendingSpace = false;
    for (qsizetype i = 0; i < text.size() && clean.size() <= longest; ++i) {
        QChar c = text[i];
        // A pair of surrogates is one character beyond the first plane; a lone one is not.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (pendingSpace && !clean.isEmpty())
                clean += QLatin1Char(' ');
            pendingSpace = false;
            clean += c;
            clean += text[++i];
            continue;
        }
        if (isInvisible(c) || c.isSpace()) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !clean.isEmpty())
            clean += QLatin1Char(' ');
        pendingSpace = false;
        clean += c;
    }
    if (clean.size() > longest) {
        clean.truncate(longest - 1);
        if (!clean.isEmpty() && clean.back().isHighSurrogate())
            clean.chop(1);
        clean += QChar(0x2026);
    }
    return clean;
}

} // namespace stayvane
