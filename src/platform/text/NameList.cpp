// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/NameList.h"

namespace stayvane {

QString nameList(const QStringList& names)
{
    if (names.size() < 2)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace stayvane
