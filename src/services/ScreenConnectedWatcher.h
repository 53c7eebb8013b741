// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/screens/ScreensPlatform.h"
#include "services/KeepAwakeTrigger.h"

#include <QStringList>
#include <optional>

namespace stayvane {

// Holds while an external screen is connected (a laptop docked with its lid closed). The
// built-in panel (eDP, LVDS and DSI connectors) does not count, nor does a virtual display
// of ours: the RandR monitor by its name, an EVDI connector by the identity in its EDID,
// KWin's output by the name KWin makes of the one we ask for, a desktop's virtual monitor by
// the name the display service was given for it. A screen is named by its EDID, else by the
// session's name for it, else by its connector. The screens are watched while the row is
// on, and while a guard asks whether an external one is there.
class ScreenConnectedWatcher : public KeepAwakeTrigger
{
    Q_OBJECT
public:
    explicit ScreenConnectedWatcher(ScreensPlatform& screens, QObject* parent = nullptr);
    ~ScreenConnectedWatcher() override;

    void setEnabled(bool on) override;
    bool isEnabled() const override { return m_isEnabled; }
    bool isHolding() const override { return m_isEnabled && !m_external.isEmpty(); }
    // "DELL U2720Q is connected"; empty while not holding.
    QString holdingLabel() const override;

    // The desktop's name of our own virtual display while it exists ("Meta-1"); empty
    // without one.
    void setOwnDisplayName(const QString& name);

    // Watches the screens also while the row is off; it holds only while enabled.
    void setWatchedForGuard(bool on);
    // Whether an external screen is connected, once the screens were reported; unknown while
    // nobody watches.
    std::optional<bool> externalScreenConnected() const;

    static bool isBuiltIn(const ConnectedScreen& screen);

Q_SIGNALS:
    // After externalScreenConnected() changed.
    void externalScreensChanged();

private:
    bool isWatching() const { return m_isEnabled || m_watchedForGuard; }
    bool isOwn(const ConnectedScreen& screen) const;
    // Runs a change and tells what it changed, once, also when the screens are reported
    // during it.
    template <typename Change> void changing(Change change);
    void watchOrStop(bool wasWatching);
    void apply();

    ScreensPlatform& m_platform;
    bool m_isEnabled = false;
    bool m_watchedForGuard = false;
    bool m_reported = false;
    bool m_inChange = false;
    QString m_ownDisplayName;
    std::vector<ConnectedScreen> m_screens;
    QStringList m_external;
};

} // namespace stayvane
