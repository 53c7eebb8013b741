#include "platform/Platform.h"
#include "platform/power/LinuxPower.h"

#include <QDBusConnection>

namespace stayvane {

Platform createLinuxPlatform()
{
    Platform platform;
    platform.power =
        std::make_unique<LinuxPower>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    return platform;
}

} // namespace stayvane
