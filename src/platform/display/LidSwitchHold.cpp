// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/LidSwitchHold.h"

#include "platform/log/Logger.h"
#include "platform/logind/LogindInhibitor.h"

namespace stayvane {

void holdLidSwitch(LogindInhibitor& inhibitor, const QDBusConnection& systemBus)
{
    if (const int status = inhibitor.acquire(
            systemBus, QStringLiteral("handle-lid-switch"), QStringLiteral("Stayvane"),
            QStringLiteral("A virtual display keeps the machine in use with the lid closed"));
        status != 0)
        Logger::shared().debug(QStringLiteral("Lid switch inhibitor not taken: ") + QString::number(status));
}

} // namespace stayvane
