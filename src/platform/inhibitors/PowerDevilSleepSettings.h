// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/inhibitors/InhibitorsPlatform.h"

#include <QByteArray>

namespace stayvane {

// KDE's own idle actions, from PowerDevil's power profiles (Plasma 5's
// powermanagementprofilesrc in the user's configuration folder): for each profile (AC,
// Battery, LowBattery), a group per action that is on — [AC][SuspendSession] (idleTime in
// milliseconds, suspendType), [AC][DimDisplay] (idleTime in milliseconds) and
// [AC][DPMSControl] (idleTime in seconds). Each action is one setting of source "KDE", keyed
// by its group as the file names it ("[AC][SuspendSession]"), its value what it does and when
// ("suspend after 900 s"). Empty where the file is absent.
QList<SleepSetting> powerDevilSleepSettings();
QList<SleepSetting> powerDevilSleepSettings(const QByteArray& profiles);

} // namespace stayvane
