// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/power/PowerPlatform.h"

#include <QDBusConnection>
#include <map>
#include <memory>

namespace stayvane {

class X11Connection;

// Display sleep: the desktop portal's idle inhibitor, else org.freedesktop.ScreenSaver,
// else (bare X11) the X screen saver and DPMS switched off.
// System sleep: a logind "idle" block inhibitor, plus the portal's suspend inhibitor that
// desktops such as GNOME consult for automatic suspend.
class LinuxPower : public PowerPlatform
{
public:
    LinuxPower(QDBusConnection systemBus, QDBusConnection sessionBus);
    ~LinuxPower() override;

    int createAssertion(PowerAssertionType type, const QString& reason, uint32_t& id) override;
    void releaseAssertion(uint32_t id) override;
    int declareUserActivity(const QString& name) override;
    void setAssertionLostHandler(std::function<void(uint32_t id)> handler) override;

    class Held;

private:
    int holdDisplay(Held& held, const QString& reason);
    int holdSystem(Held& held, const QString& reason);
    bool portalRuns();
    void logindRestarted(uint32_t id, int status);
    X11Connection* x11();

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    std::unique_ptr<X11Connection> m_x11;
    bool m_x11Tried = false;
    std::map<uint32_t, std::unique_ptr<Held>> m_held;
    uint32_t m_lastId = 0;
    std::function<void(uint32_t id)> m_assertionLost;
};

} // namespace stayvane
