// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace stayvane {

// Names as a sentence lists them: "make", "make and rsync", "make, rsync and tar"; empty for
// no names.
QString nameList(const QStringList& names);

} // namespace stayvane
