// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>

namespace stayvane {

class LogindInhibitor;

// Takes the logind "handle-lid-switch" block lock every virtual display holds while it
// exists, so a closed lid leaves the machine running as with an external screen. A lock
// logind refuses is logged at debug level: the display works without it.
void holdLidSwitch(LogindInhibitor& inhibitor, const QDBusConnection& systemBus);

} // namespace stayvane
