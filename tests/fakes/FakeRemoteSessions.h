// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/remote/RemoteSessionsPlatform.h"

namespace stayvane::test {

// Remote sessions the test opens and closes; reported like the system would, while started.
class FakeRemoteSessions : public RemoteSessionsPlatform
{
public:
    void start(RemoteSessionsHandler newHandler) override
    {
        handler = std::move(newHandler);
        handler(sessions);
    }
    void stop() override { handler = nullptr; }

    void open(std::vector<RemoteSession> now)
    {
        sessions = std::move(now);
        if (handler)
            handler(sessions);
    }

    std::vector<RemoteSession> sessions;
    RemoteSessionsHandler handler;
};

} // namespace stayvane::test
