// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace stayvane {

// One session of this user opened from another machine.
struct RemoteSession
{
    enum class Kind
    {
        ssh,
        remoteDesktop, // one the desktop tells of, of no protocol known
        vnc,
        rdp,
    };

    Kind kind = Kind::ssh;
    QString host; // the peer's address or host name, printable; empty when unknown
    QString id;   // unique among the sessions reported at one time ("logind c2", "sshd 4242")

    bool operator==(const RemoteSession&) const = default;
};

using RemoteSessionsHandler = std::function<void(const std::vector<RemoteSession>&)>;

// The remote sessions of this user open now, reported as they come and go.
class RemoteSessionsPlatform
{
public:
    virtual ~RemoteSessionsPlatform() = default;
    // Reports the sessions once they are known and then after every change, on the main
    // thread, until stop(). Watches nothing while stopped.
    virtual void start(RemoteSessionsHandler handler) = 0;
    virtual void stop() = 0;
};

} // namespace stayvane
