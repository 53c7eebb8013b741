// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/remote/RemoteSessionsPlatform.h"

#include <memory>
#include <vector>

namespace stayvane {

// The remote sessions several sources see, reported as one list: logind's remote sessions,
// the SSH sessions /proc shows and the VNC and RDP connections to the user's servers. The same session seen
// by two sources is reported by each; whoever names them tells them apart by their host.
class LinuxRemoteSessions : public RemoteSessionsPlatform
{
public:
    explicit LinuxRemoteSessions(std::vector<std::unique_ptr<RemoteSessionsPlatform>> sources);
    ~LinuxRemoteSessions() override;

    void start(RemoteSessionsHandler handler) override;
    void stop() override;

private:
    void report();

    std::vector<std::unique_ptr<RemoteSessionsPlatform>> m_sources;
    std::vector<std::vector<RemoteSession>> m_seen;
    RemoteSessionsHandler m_handler;
};

} // namespace stayvane
