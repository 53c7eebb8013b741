// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/screens/ScreensPlatform.h"
#include "services/KeepAwakeTrigger.h"

#include <QStringList>

namespace stayvane {

// Holds while an external screen is connected (a laptop docked with its lid closed). The
// built-in panel (eDP, LVDS and DSI connectors) does not count, nor does a virtual display
// of ours: the RandR monitor by its name, an EVDI connector by the identity in its EDID,
// KWin's output by the name KWin makes of the one we ask for, a desktop's virtual monitor by
// the name the display service was given for it. A screen is
// named by its EDID, else by the session's name for it, else by its connector.
class ScreenConnectedWatcher : public KeepAwakeTrigger
{
    Q_OBJECT
public:
    explicit ScreenConnectedWatcher(ScreensPlatform& screens, QObject* parent = nullptr);
    ~ScreenConnectedWatcher() override;

    void setEnabled(bool on) override;
    bool isEnabled() const override { return m_isEnabled; }
    bool isHolding() const override { return !m_external.isEmpty(); }
    // "DELL U2720Q is connected"; empty while not holding.
    QString holdingLabel() const override;

    // The desktop's name of our own virtual display while it exists ("Meta-1"); empty
    // without one.
    void setOwnDisplayName(const QString& name);

    static bool isBuiltIn(const ConnectedScreen& screen);

private:
    bool isOwn(const ConnectedScreen& screen) const;
    void apply();

    ScreensPlatform& m_platform;
    bool m_isEnabled = false;
    QString m_ownDisplayName;
    std::vector<ConnectedScreen> m_screens;
    QStringList m_external;
};

} // namespace stayvane
