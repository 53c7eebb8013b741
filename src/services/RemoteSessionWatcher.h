// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/remote/RemoteSessionsPlatform.h"
#include "services/KeepAwakeTrigger.h"

#include <vector>

namespace stayvane {

// Holds while a session of this user opened from another machine is open: SSH, a remote
// desktop, a VNC or RDP connection. Named by kind and peer: "SSH from 10.0.0.5", "SSH from 10.0.0.5 and 10.0.0.7 and
// Remote desktop from office-pc"; a peer seen twice (one session seen by two sources, two
// sessions from one machine) is named once.
class RemoteSessionWatcher : public KeepAwakeTrigger
{
    Q_OBJECT
public:
    explicit RemoteSessionWatcher(RemoteSessionsPlatform& sessions, QObject* parent = nullptr);
    ~RemoteSessionWatcher() override;

    void setEnabled(bool on) override;
    bool isEnabled() const override { return m_isEnabled; }
    bool isHolding() const override { return !m_label.isEmpty(); }
    QString holdingLabel() const override { return m_label; }

    static QString labelFor(const std::vector<RemoteSession>& sessions);

private:
    void apply(const std::vector<RemoteSession>& sessions);

    RemoteSessionsPlatform& m_platform;
    bool m_isEnabled = false;
    QString m_label;
};

} // namespace stayvane
