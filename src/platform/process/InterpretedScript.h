// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace stayvane {

// The file name of the script that a command line runs through an interpreter ("backup.sh"
// for `bash -e /home/me/backup.sh --full`); empty when the program is no interpreter, or it
// runs code given inline (`sh -c`, `perl -e`), a module (`python3 -m`), its standard input or
// a script read through a descriptor (`bash /dev/fd/3`).
// program is the file name of the executable or of the first word; a versioned name counts
// as its interpreter ("python3.11", "perl5.36"). arguments are the words after the first.
QString interpretedScript(const QString& program, const QList<QByteArray>& arguments);

} // namespace stayvane
