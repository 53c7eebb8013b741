// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Platform.h"
#include "platform/audio/PulseAudio.h"
#include "platform/audio/PulseStreams.h"
#include "platform/dbus/BusReceiveLimit.h"
#include "platform/display/EvdiDisplay.h"
#include "platform/display/KWinScreencastDisplay.h"
#include "platform/display/MutterScreenCastDisplay.h"
#include "platform/display/RandrDisplay.h"
#include "platform/focus/LinuxFocus.h"
#include "platform/inhibitors/LinuxInhibitors.h"
#include "platform/keys/LinuxKeys.h"
#include "platform/lid/LinuxLid.h"
#include "platform/logind/LogindSessions.h"
#include "platform/media/LinuxMedia.h"
#include "platform/notify/LinuxNotify.h"
#include "platform/power/LinuxPower.h"
#include "platform/powersource/LinuxPowerSource.h"
#include "platform/process/LinuxProcesses.h"
#include "platform/process/SshProcessSessions.h"
#include "platform/remote/LinuxRemoteSessions.h"
#include "platform/remote/RemoteDesktopConnections.h"
#include "platform/screens/QtScreens.h"
#include "platform/screens/RandrScreens.h"
#include "platform/session/LinuxSession.h"
#include "platform/sysinfo/LinuxSysInfo.h"
#include "platform/timer/TimerfdWallClock.h"
#include "platform/tray/LinuxTrayHosts.h"
#include "platform/workspace/LinuxWorkspace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <unistd.h>

namespace stayvane {

// The desktop's own virtual monitors on GNOME and KDE Wayland; EVDI connectors work beyond
// X11, so they win elsewhere wherever the evdi module is ready for us; otherwise RandR
// monitors on X11 (unavailable elsewhere).
std::unique_ptr<DisplayPlatform> createDisplayPlatform(const QDBusConnection& systemBus)
{
    const QDBusConnection sessionBus = QDBusConnection::sessionBus();
    if (MutterScreenCastDisplay::isUsableHere(sessionBus))
        return std::make_unique<MutterScreenCastDisplay>(sessionBus, systemBus);
    if (KWinScreencastDisplay::isUsableHere())
        return std::make_unique<KWinScreencastDisplay>(systemBus);
    if (EvdiDisplay::isUsableHere())
        return std::make_unique<EvdiDisplay>(systemBus);
    // Removes a virtual display left over from a killed run, before any service starts.
    return std::make_unique<RandrDisplay>(systemBus);
}

Platform createLinuxPlatform(const QString& applicationId)
{
    for (const QDBusConnection& bus : {QDBusConnection::sessionBus(), QDBusConnection::systemBus()})
        dbus::keepReadingLargeMessages(bus);
    Platform platform;
    platform.power =
        std::make_unique<LinuxPower>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    platform.audio = std::make_unique<PulseAudio>();
    platform.lid = std::make_unique<LinuxLid>(QDBusConnection::systemBus());
    platform.keys =
        std::make_unique<LinuxKeys>(currentSessionType(), QDBusConnection::sessionBus(), applicationId);
    platform.display = createDisplayPlatform(QDBusConnection::systemBus());
    platform.notify = std::make_unique<LinuxNotify>(QDBusConnection::sessionBus(), QStringLiteral("Stayvane"),
                                                    QGuiApplication::desktopFileName());
    platform.workspace = std::make_unique<LinuxWorkspace>();
    platform.session = std::make_unique<LinuxSession>(
        applicationId, LinuxSession::defaultAutostartDirectory(), QCoreApplication::applicationFilePath());
    auto powerSource = std::make_unique<LinuxPowerSource>(QDBusConnection::systemBus());
    platform.sysInfo = std::make_unique<LinuxSysInfo>(LinuxSysInfo::Roots{}, powerSource->snapshot());
    platform.powerSource = std::move(powerSource);
    platform.media =
        std::make_unique<LinuxMedia>(QDBusConnection::sessionBus(), std::make_unique<PulseStreams>());
    platform.processes = std::make_unique<LinuxProcesses>();
    platform.wallClock = std::make_unique<TimerfdWallClock>();
    platform.focus = createFocusPlatform(currentSessionType());
    platform.inhibitors = std::make_unique<LinuxInhibitors>(QDBusConnection::systemBus(),
                                                            QDBusConnection::sessionBus(), applicationId);
    platform.trayHosts =
        std::make_unique<LinuxTrayHosts>(QDBusConnection::sessionBus(), QGuiApplication::platformName());
    if (currentSessionType() == SessionType::wayland)
        platform.screens = std::make_unique<QtScreens>();
    else
        platform.screens = std::make_unique<RandrScreens>();
    std::vector<std::unique_ptr<RemoteSessionsPlatform>> remoteSources;
    remoteSources.push_back(std::make_unique<LogindSessions>(QDBusConnection::systemBus(), ::getuid()));
    remoteSources.push_back(std::make_unique<SshProcessSessions>(std::chrono::seconds(10)));
    remoteSources.push_back(std::make_unique<RemoteDesktopConnections>(std::chrono::seconds(10)));
    platform.remoteSessions = std::make_unique<LinuxRemoteSessions>(std::move(remoteSources));
    return platform;
}

} // namespace stayvane
