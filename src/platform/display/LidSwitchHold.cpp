// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/LidSwitchHold.h"

#include "platform/log/Logger.h"

namespace stayvane {

void holdLidSwitch(LidSwitchLock::Hold& hold, const QDBusConnection& systemBus)
{
    hold = LidSwitchLock::on(systemBus)->hold(
        LidSwitchUser::virtualDisplay, QStringLiteral("Stayvane: a virtual display is in use"),
        [](int status, const QString& detail) {
            if (status != 0)
                Logger::shared().debug(
                    QStringLiteral("Lid switch inhibitor not taken: %1 (%2)").arg(status).arg(detail));
        });
}

} // namespace stayvane
