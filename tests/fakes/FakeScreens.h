// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/screens/ScreensPlatform.h"

namespace stayvane::test {

// Screens the test connects; reported like the session would, while started.
class FakeScreens : public ScreensPlatform
{
public:
    void start(ScreensHandler newHandler) override
    {
        handler = std::move(newHandler);
        handler(screens);
    }
    void stop() override { handler = nullptr; }

    void connect(std::vector<ConnectedScreen> now)
    {
        screens = std::move(now);
        if (handler)
            handler(screens);
    }

    std::vector<ConnectedScreen> screens;
    ScreensHandler handler;
};

} // namespace stayvane::test
