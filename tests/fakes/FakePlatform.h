#pragma once

#include "FakePower.h"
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
    }

    Platform platform;
    FakePower* power;
};

} // namespace stayvane::test
