// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

namespace stayvane {

// How long a text from outside may be once cleaned: a name (a player, a window, a program,
// a hold, a sound device) and a message (a peer's error text, a lock's reason).
inline constexpr qsizetype longestName = 64;
inline constexpr qsizetype longestMessage = 256;

// Text from outside (a peer, a window, a file) made fit for one line of a label, the log, a
// tooltip or logind's list: control and format characters, line and paragraph separators
// become spaces, runs of white space one space, and a text longer than `longest` ends in
// "…" at that length. The result is still plain text: where it is shown as markup, escape it.
QString printableText(QStringView text, qsizetype longest);

} // namespace stayvane
