// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PopoverTab.h"

namespace stayvane {
namespace {

// Keeps the strings of each tab in one switch, which the public lookups read through text(). The
// reverse lookup goes over allPopoverTabs and compares the same raw strings, so both directions
// agree.
struct TabText
{
    const char* raw;
    const char* title;
    const char* symbol;
};

// A new tab needs a case here and an entry in allPopoverTabs; without the entry
// popoverTabFromRawValue() would not find it.
TabText text(PopoverTab tab)
{
    switch (tab) {
    case PopoverTab::awake:
        return {"awake", "Awake", "moon.zzz"};
    case PopoverTab::display:
        return {"display", "Display", "display"};
    case PopoverTab::audio:
        return {"audio", "Audio", "speaker.wave.2"};
    case PopoverTab::monitor:
        return {"monitor", "Monitor", "chart.bar"};
    case PopoverTab::settings:
        return {"settings", "Settings", "gearshape"};
    }
    Q_UNREACHABLE();
}

} // namespace

QString rawValue(PopoverTab tab)
{
    return QLatin1String(text(tab).raw);
}

std::optional<PopoverTab> popoverTabFromRawValue(const QString& raw)
{
    for (const PopoverTab tab : allPopoverTabs) {
        // The comparison is case-sensitive: "audio" gives PopoverTab::audio, "Audio" gives
        // nullopt.
        if (raw == QLatin1String(text(tab).raw))
            return tab;
    }
    return std::nullopt;
}

QString title(PopoverTab tab)
{
    return QLatin1String(text(tab).title);
}

QString symbolName(PopoverTab tab)
{
    return QLatin1String(text(tab).symbol);
}

} // namespace stayvane
