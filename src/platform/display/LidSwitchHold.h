// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/logind/LidSwitchLock.h"

#include <QDBusConnection>

namespace stayvane {

// Takes the share of the lid switch lock every virtual display holds while it exists, so a
// closed lid leaves the machine running as with an external screen. A lock logind refuses
// is logged at debug level: the display works without it.
void holdLidSwitch(LidSwitchLock::Hold& hold, const QDBusConnection& systemBus);

} // namespace stayvane
