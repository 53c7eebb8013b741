// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/screens/ScreensPlatform.h"

#include <memory>

class QSocketNotifier;

namespace stayvane {

class X11Connection;

// The X server's RandR monitors, each with the output it shows on and that output's EDID,
// re-read on RandR's screen, output, CRTC and output-property events: plugging a monitor in
// changes its output, sets its EDID and grows the screen. Its own X connection is open only
// while started. Without an X server it reports no screens.
class RandrScreens : public ScreensPlatform
{
public:
    RandrScreens();
    ~RandrScreens() override;

    void start(ScreensHandler handler) override;
    void stop() override;

private:
    void readEvents();
    void readQueuedEvents();
    std::vector<ConnectedScreen> readScreens() const;

    std::unique_ptr<X11Connection> m_x11;
    std::unique_ptr<QSocketNotifier> m_notifier;
    ScreensHandler m_handler;
};

} // namespace stayvane
