// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace stayvane {

// The panel's tabs, in the order of the tab bar.
enum class PopoverTab
{
    awake,
    display,
    audio,
    monitor,
    settings
};

inline constexpr std::array<PopoverTab, 5> allPopoverTabs{
    PopoverTab::awake, PopoverTab::display, PopoverTab::audio, PopoverTab::monitor, PopoverTab::settings};

QString rawValue(PopoverTab tab);
// Only the exact raw values name a tab.
std::optional<PopoverTab> popoverTabFromRawValue(const QString& raw);
QString title(PopoverTab tab);
// The symbol shown on the tab's button.
QString symbolName(PopoverTab tab);

} // namespace stayvane
