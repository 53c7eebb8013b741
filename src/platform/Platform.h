// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio/AudioPlatform.h"
#include "platform/display/DisplayPlatform.h"
#include "platform/focus/FocusPlatform.h"
#include "platform/inhibitors/InhibitorsPlatform.h"
#include "platform/keys/KeysPlatform.h"
#include "platform/lid/LidPlatform.h"
#include "platform/media/MediaPlatform.h"
#include "platform/notify/NotifyPlatform.h"
#include "platform/power/PowerPlatform.h"
#include "platform/powersource/PowerSourcePlatform.h"
#include "platform/process/ProcessPlatform.h"
#include "platform/remote/RemoteSessionsPlatform.h"
#include "platform/screens/ScreensPlatform.h"
#include "platform/session/SessionPlatform.h"
#include "platform/sysinfo/SysInfoPlatform.h"
#include "platform/timer/WallClock.h"
#include "platform/tray/TrayHostPlatform.h"
#include "platform/workspace/WorkspacePlatform.h"

#include <memory>

// Bundles one owning pointer for each platform area, so that services can be given a whole set of
// backends without knowing the concrete classes. createLinuxPlatform() fills the bundle and gets
// its display member from createDisplayPlatform(). A Platform can be moved but not copied, and
// destroying it destroys the backends in reverse order of declaration.
class QDBusConnection;
class QString;

namespace stayvane {

// The platform areas the services run on: the Linux implementations in the program,
// fakes in unit tests.
struct Platform
{
    std::unique_ptr<PowerPlatform> power;
    std::unique_ptr<SysInfoPlatform> sysInfo;
    std::unique_ptr<AudioPlatform> audio;
    std::unique_ptr<LidPlatform> lid;
    std::unique_ptr<KeysPlatform> keys;
    std::unique_ptr<DisplayPlatform> display;
    std::unique_ptr<NotifyPlatform> notify;
    std::unique_ptr<WorkspacePlatform> workspace;
    std::unique_ptr<SessionPlatform> session;
    std::unique_ptr<PowerSourcePlatform> powerSource;
    std::unique_ptr<MediaPlatform> media;
    std::unique_ptr<ProcessPlatform> processes;
    std::unique_ptr<FocusPlatform> focus;
    std::unique_ptr<InhibitorsPlatform> inhibitors;
    std::unique_ptr<TrayHostPlatform> trayHosts;
    std::unique_ptr<WallClock> wallClock;
    std::unique_ptr<ScreensPlatform> screens;
    std::unique_ptr<RemoteSessionsPlatform> remoteSessions;
};

// The real backends for this desktop session.
Platform createLinuxPlatform(const QString& applicationId);
// Can be called alone, when only the display choice is wanted; the caller owns the result.
std::unique_ptr<DisplayPlatform> createDisplayPlatform(const QDBusConnection& systemBus);

} // namespace stayvane
