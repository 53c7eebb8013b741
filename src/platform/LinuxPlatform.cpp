#include "platform/Platform.h"
#include "platform/audio/PulseAudio.h"
#include "platform/power/LinuxPower.h"
#include "platform/sysinfo/LinuxSysInfo.h"

#include <QDBusConnection>

namespace stayvane {

Platform createLinuxPlatform()
{
    Platform platform;
    platform.power =
        std::make_unique<LinuxPower>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    platform.sysInfo = std::make_unique<LinuxSysInfo>();
    platform.audio = std::make_unique<PulseAudio>();
    return platform;
}

} // namespace stayvane
