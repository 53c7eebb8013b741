#include "app/SingleInstance.h"
#include "platform/Platform.h"
#include "platform/audio/PulseAudio.h"
#include "platform/display/RandrDisplay.h"
#include "platform/keys/LinuxKeys.h"
#include "platform/lid/LinuxLid.h"
#include "platform/notify/LinuxNotify.h"
#include "platform/power/LinuxPower.h"
#include "platform/sysinfo/LinuxSysInfo.h"

#include <QDBusConnection>
#include <QGuiApplication>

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
    // Removes a virtual display left over from a killed run, before any service starts.
    platform.display = std::make_unique<RandrDisplay>(QDBusConnection::systemBus());
    platform.notify = std::make_unique<LinuxNotify>(QDBusConnection::sessionBus(), QStringLiteral("Stayvane"),
                                                    QGuiApplication::desktopFileName());
    return platform;
}

} // namespace stayvane
