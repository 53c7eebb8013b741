// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/power/PowerPlatform.h"

#include <QDBusConnection>
#include <map>
#include <memory>
#include <vector>

class QDBusServiceWatcher;

namespace stayvane {

class X11Connection;

// Display sleep: gnome-session's idle inhibitor where it runs, else
// org.freedesktop.ScreenSaver, else the desktop portal's (held only once its Response
// grants it), else (bare X11) the X screen saver and DPMS switched off.
// System sleep: a logind "idle" block inhibitor, plus gnome-session's (else the portal's)
// suspend inhibitor, which desktops consult for automatic suspend.
// Lid sleep: a logind "handle-lid-switch" block inhibitor.
// User activity: org.freedesktop.ScreenSaver's SimulateUserActivity (and the X screen
// saver's reset on X11); nothing while gnome-session's idle inhibitor holds, which GNOME
// needs instead.
// Every request is asynchronous; an assertion is held once one of its mechanisms holds.
class LinuxPower : public PowerPlatform
{
public:
    LinuxPower(QDBusConnection systemBus, QDBusConnection sessionBus);
    ~LinuxPower() override;

    uint32_t createAssertion(PowerAssertionType type, const QString& reason, AssertionDone done) override;
    void releaseAssertion(uint32_t id) override;
    void declareUserActivity(const QString& name, ActivityDone done) override;
    void setAssertionLostHandler(std::function<void(uint32_t id)> handler) override;
    // Called when a service that takes assertions appears on the bus, so that refused
    // assertions can be asked for again.
    void setServiceAppearedHandler(std::function<void()> handler) override;

    class Assertion;
    class X11ScreenSaverOff;

private:
    void holdDisplay(const std::shared_ptr<Assertion>& assertion, int step);
    void holdSuspend(const std::shared_ptr<Assertion>& assertion, bool viaPortal);
    void holdLogind(const std::shared_ptr<Assertion>& assertion, const QString& what);
    // Each asks one service; `refused` runs when it does not hold the assertion.
    struct CookieService;
    void inhibitForCookie(const std::shared_ptr<Assertion>& assertion, const CookieService& service,
                          const QVariantList& arguments, std::function<void()> refused);
    void inhibitThroughGnomeSession(const std::shared_ptr<Assertion>& assertion, uint flags,
                                    std::function<void()> refused);
    void inhibitThroughPortal(const std::shared_ptr<Assertion>& assertion, uint flags,
                              std::function<void()> refused);
    void inhibitThroughScreenSaver(const std::shared_ptr<Assertion>& assertion,
                                   std::function<void()> refused);
    bool suspendX11ScreenSaver(Assertion& assertion);
    void settled(uint32_t id);
    void logindRestarted(uint32_t id, int status);
    void watchServices();
    bool gnomeSessionHoldsIdle() const;
    X11Connection* x11();

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    std::unique_ptr<X11Connection> m_x11;
    bool m_x11Tried = false;
    std::weak_ptr<X11ScreenSaverOff> m_x11ScreenSaverOff;
    std::map<uint32_t, std::shared_ptr<Assertion>> m_assertions;
    uint32_t m_lastId = 0;
    std::function<void(uint32_t id)> m_assertionLost;
    std::function<void()> m_serviceAppeared;
    std::vector<std::unique_ptr<QDBusServiceWatcher>> m_watchers;
    // Set when org.freedesktop.ScreenSaver is not there to take SimulateUserActivity;
    // cleared when it appears.
    std::shared_ptr<bool> m_screenSaverMissing = std::make_shared<bool>(false);
};

} // namespace stayvane
