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

// The tooltip as the tray is given it. Tray hosts may read it as markup (StatusNotifierItem
// hosts do; Qt's own tooltip guesses from the text), and names in it come from outside: a
// text with markup's characters is escaped and marked as markup, so that it reads the same
// everywhere and never loads anything; any other text goes as it is.
QString trayToolTipMarkup(const QString& text);

// How long until the tooltip's time left shows another minute.
std::chrono::seconds untilTimeLeftChanges(std::chrono::seconds remaining);

} // namespace stayvane
