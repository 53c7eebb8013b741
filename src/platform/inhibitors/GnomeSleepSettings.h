// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/inhibitors/InhibitorsPlatform.h"

namespace stayvane {

// GNOME's own idle, blank and suspend settings (GSettings, read from the local settings
// store without a call to any service): the idle suspend of the power plugin, the idle
// delay after which the screen blanks, and whether the screen locks. Empty where the
// schemas are not installed.
QList<SleepSetting> gnomeSleepSettings();

} // namespace stayvane
