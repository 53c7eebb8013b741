// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace stayvane {

// The tray icon's tooltip: "Stayvane: " and the keep-awake summary ("Active", "Idle"),
// with the time left of a timed activation as hours and minutes, rounded up to the minute:
// "Stayvane: Active — 1:29 left".
QString trayToolTip(const QString& summary, std::optional<std::chrono::seconds> remaining);

// How long until the tooltip's time left shows another minute.
std::chrono::seconds untilTimeLeftChanges(std::chrono::seconds remaining);

} // namespace stayvane
