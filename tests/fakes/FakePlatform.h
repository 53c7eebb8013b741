// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeAudio.h"
#include "FakeDisplay.h"
#include "FakeFocus.h"
#include "FakeInhibitors.h"
#include "FakeKeys.h"
#include "FakeLid.h"
#include "FakeMedia.h"
#include "FakeNotify.h"
#include "FakePower.h"
#include "FakePowerSource.h"
#include "FakeProcesses.h"
#include "FakeRemoteSessions.h"
#include "FakeScreens.h"
#include "FakeSession.h"
#include "FakeSysInfo.h"
#include "FakeTrayHosts.h"
#include "FakeWallClock.h"
#include "FakeWorkspace.h"
#include "platform/Platform.h"

namespace stayvane::test {

// A Platform made of fakes; the raw pointers stay valid while `platform` lives.
struct FakePlatform
{
    Platform platform;
    FakePower* power = install<FakePower>(platform.power);
    FakeSysInfo* sysInfo = install<FakeSysInfo>(platform.sysInfo);
    FakeWorkspace* workspace = install<FakeWorkspace>(platform.workspace);
    FakeAudio* audio = install<FakeAudio>(platform.audio);
    FakeLid* lid = install<FakeLid>(platform.lid);
    FakeKeys* keys = install<FakeKeys>(platform.keys);
    FakeDisplay* display = install<FakeDisplay>(platform.display);
    FakeNotify* notify = install<FakeNotify>(platform.notify);
    FakeSession* session = install<FakeSession>(platform.session);
    FakePowerSource* powerSource = install<FakePowerSource>(platform.powerSource);
    FakeMedia* media = install<FakeMedia>(platform.media);
    FakeProcesses* processes = install<FakeProcesses>(platform.processes);
    FakeFocus* focus = install<FakeFocus>(platform.focus);
    FakeInhibitors* inhibitors = install<FakeInhibitors>(platform.inhibitors);
    FakeTrayHosts* trayHosts = install<FakeTrayHosts>(platform.trayHosts);
    FakeWallClock* wallClock = install<FakeWallClock>(platform.wallClock);
    FakeScreens* screens = install<FakeScreens>(platform.screens);
    FakeRemoteSessions* remoteSessions = install<FakeRemoteSessions>(platform.remoteSessions);

private:
    // Fake is named by the caller and Interface is deduced from the slot. The slot takes
    // ownership, while the pointer returned keeps the concrete type, so tests reach the fake's own
    // fields without a cast.
    template <typename Fake, typename Interface> static Fake* install(std::unique_ptr<Interface>& slot)
    {
        auto fake = std::make_unique<Fake>();
        // Taken before the move, since the moved-from unique_ptr is null.
        Fake* raw = fake.get();
        slot = std::move(fake);
        return raw;
    }
};

} // namespace stayvane::test
