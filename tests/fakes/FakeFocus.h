// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/focus/FocusPlatform.h"

namespace stayvane::test {

// A focused window the test sets; focus() reports it like the window manager would.
class FakeFocus : public FocusPlatform
{
public:
    FocusSupport support() const override { return supportHere; }
    void start(FocusedWindowHandler newHandler) override
    {
        handler = std::move(newHandler);
        handler(window);
    }
    void stop() override { handler = nullptr; }

    void focus(const FocusedWindow& focused)
    {
        window = focused;
        if (handler)
            handler(window);
    }

    FocusSupport supportHere = FocusSupport::supported;
    FocusedWindow window;
    FocusedWindowHandler handler;
};

} // namespace stayvane::test
