#include "app/SingleInstance.h"
#include "platform/Platform.h"
#include "platform/audio/PulseAudio.h"
#include "platform/keys/LinuxKeys.h"
#include "platform/lid/LinuxLid.h"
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
    platform.lid = std::make_unique<LinuxLid>(QDBusConnection::systemBus());
    platform.keys = std::make_unique<LinuxKeys>(LinuxKeys::detectSession(), QDBusConnection::sessionBus(),
                                                SingleInstance::applicationId);
    return platform;
}

} // namespace stayvane
