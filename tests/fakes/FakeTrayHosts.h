// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/tray/TrayHostPlatform.h"

namespace stayvane::test {

// Tray hosts the test sets; a StatusNotifierItem host runs unless the test says otherwise.
// set() reports a change the way the bus and the X server would.
class FakeTrayHosts : public TrayHostPlatform
{
public:
    bool hasDisplay() const override { return display; }
    void startWatching(HostsHandler newHandler) override
    {
        handler = std::move(newHandler);
        if (answersAtOnce)
            handler(hosts);
    }
    void stopWatching() override { handler = nullptr; }

    void set(const TrayHosts& now)
    {
        hosts = now;
        if (handler)
            handler(hosts);
    }

    TrayHosts hosts{true, false};
    bool display = true;
    // False: the hosts are not known until the first set().
    bool answersAtOnce = true;
    HostsHandler handler;
};

} // namespace stayvane::test
