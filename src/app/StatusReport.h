// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>

namespace stayvane {

class AppState;

// What `stayvane --status --json` prints: whether keep-awake is on, every reason that holds,
// when a timed activation ends, and how each inhibitor stands with the platform's own answer.
// Every text is one printable line of bounded length.
QByteArray statusJson(const AppState& appState, const QDateTime& now);

} // namespace stayvane
