#pragma once

#include "FakeAudio.h"
#include "FakeDisplay.h"
#include "FakeKeys.h"
#include "FakeLid.h"
#include "FakeNotify.h"
#include "FakePower.h"
#include "FakeSession.h"
#include "FakeSysInfo.h"
#include "FakeWorkspace.h"
#include "platform/Platform.h"

namespace stayvane::test {

// A Platform made of fakes; the raw pointers stay valid while `platform` lives.
struct FakePlatform
{
    FakePlatform()
    {
        auto fakePower = std::make_unique<FakePower>();
        power = fakePower.get();
        platform.power = std::move(fakePower);
        auto fakeSysInfo = std::make_unique<FakeSysInfo>();
        sysInfo = fakeSysInfo.get();
        platform.sysInfo = std::move(fakeSysInfo);
        auto fakeAudio = std::make_unique<FakeAudio>();
        audio = fakeAudio.get();
        platform.audio = std::move(fakeAudio);
        auto fakeLid = std::make_unique<FakeLid>();
        lid = fakeLid.get();
        platform.lid = std::move(fakeLid);
        auto fakeKeys = std::make_unique<FakeKeys>();
        keys = fakeKeys.get();
        platform.keys = std::move(fakeKeys);
        auto fakeDisplay = std::make_unique<FakeDisplay>();
        display = fakeDisplay.get();
        platform.display = std::move(fakeDisplay);
        auto fakeNotify = std::make_unique<FakeNotify>();
        notify = fakeNotify.get();
        platform.notify = std::move(fakeNotify);
        auto fakeWorkspace = std::make_unique<FakeWorkspace>();
        workspace = fakeWorkspace.get();
        platform.workspace = std::move(fakeWorkspace);
        auto fakeSession = std::make_unique<FakeSession>();
        session = fakeSession.get();
        platform.session = std::move(fakeSession);
    }

    Platform platform;
    FakePower* power;
    FakeSysInfo* sysInfo;
    FakeWorkspace* workspace;
    FakeAudio* audio;
    FakeLid* lid;
    FakeKeys* keys;
    FakeDisplay* display;
    FakeNotify* notify;
    FakeSession* session;
};

} // namespace stayvane::test
