// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/powersource/PowerSourcePlatform.h"

#include <QString>

namespace stayvane {

// The power supplies the kernel lists under sysRoot/class/power_supply: the machine's first
// battery (not one of a wireless mouse or headset, whose scope is "Device") gives the charge
// when its capacity reads as a whole number, and the machine runs on battery when it has one
// and no mains supply is online.
PowerSourceState readSysfsPowerSupplies(const QString& sysRoot);

} // namespace stayvane
