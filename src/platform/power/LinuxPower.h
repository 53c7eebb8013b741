// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/power/PowerPlatform.h"

#include <QDBusConnection>
#include <map>
#include <memory>
#include <vector>

class QDBusServiceWatcher;

namespace stayvane {

class ResumeSignal;
class X11Connection;
struct InhibitorListing;

// Display sleep: gnome-session's idle inhibitor where it runs, else
// org.freedesktop.ScreenSaver, else the desktop portal's (held only once its Response
// grants it), else (bare X11) the X screen saver and DPMS switched off.
// System sleep: a logind "idle" block inhibitor, plus what the desktop consults for its own
// idle suspend: gnome-session's idle inhibitor (GNOME), else the portal's suspend one (KDE).
// Never a logind "sleep" or "shutdown" block lock, ours or one a desktop takes for us: a
// suspend, shutdown or reboot the user asks for always goes ahead.
// Lid sleep: a share of the program's one logind "handle-lid-switch" block lock, named with
// the inhibitor's reason.
// User activity: org.freedesktop.ScreenSaver's SimulateUserActivity (and the X screen
// saver's reset on X11); nothing while gnome-session's idle inhibitor holds, which GNOME
// needs instead.
// Every request is asynchronous; an inhibitor is held once one of its mechanisms holds.
// After a resume from suspend, each desktop inhibitor of ours that its desktop keeps a list
// of (gnome-session's; the portal's and ScreenSaver's in PowerDevil's) and that the list no
// longer shows is taken again.
class LinuxPower : public PowerPlatform
{
public:
    LinuxPower(QDBusConnection systemBus, QDBusConnection sessionBus);
    ~LinuxPower() override;

    uint32_t acquireInhibitor(InhibitorType type, const QString& reason, InhibitorDone done) override;
    void releaseInhibitor(uint32_t id) override;
    void declareUserActivity(const QString& name, ActivityDone done) override;
    void setInhibitorLostHandler(std::function<void(uint32_t id)> handler) override;
    // Called when a service that takes inhibitors appears on the bus, so that refused
    // inhibitors can be asked for again.
    void setServiceAppearedHandler(std::function<void()> handler) override;

    class Inhibitor;
    class X11ScreenSaverOff;

private:
    void holdDisplay(const std::shared_ptr<Inhibitor>& inhibitor, int step);
    void holdIdleSuspend(const std::shared_ptr<Inhibitor>& inhibitor, bool viaPortal);
    void holdIdle(const std::shared_ptr<Inhibitor>& inhibitor);
    void logindAnswered(const std::weak_ptr<Inhibitor>& weak, int status, const QString& detail);
    void holdLidSwitch(const std::shared_ptr<Inhibitor>& inhibitor);
    // Each asks one service; `refused` runs when it does not hold the inhibitor.
    struct CookieService;
    void inhibitForCookie(const std::shared_ptr<Inhibitor>& inhibitor, const CookieService& service,
                          const QVariantList& arguments, std::function<void()> refused);
    void inhibitThroughGnomeSession(const std::shared_ptr<Inhibitor>& inhibitor, uint flags,
                                    std::function<void()> refused);
    void inhibitThroughPortal(const std::shared_ptr<Inhibitor>& inhibitor, uint flags,
                              std::function<void()> refused);
    void inhibitThroughScreenSaver(const std::shared_ptr<Inhibitor>& inhibitor,
                                   std::function<void()> refused);
    bool suspendX11ScreenSaver(Inhibitor& inhibitor);
    void settled(uint32_t id);
    void mechanismEnded(uint32_t id, int status);
    void watchServices();
    bool gnomeSessionHoldsIdle() const;
    void checkDesktopAfterResume();
    void takeAgainWhereUnlisted(const std::vector<std::weak_ptr<Inhibitor>>& asked,
                                const InhibitorListing& listing);
    void takeAgain(const std::shared_ptr<Inhibitor>& inhibitor, const QString& mechanism);
    X11Connection* x11();

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    std::unique_ptr<X11Connection> m_x11;
    bool m_x11Tried = false;
    std::weak_ptr<X11ScreenSaverOff> m_x11ScreenSaverOff;
    std::map<uint32_t, std::shared_ptr<Inhibitor>> m_inhibitors;
    uint32_t m_lastId = 0;
    std::function<void(uint32_t id)> m_inhibitorLost;
    std::function<void()> m_serviceAppeared;
    std::vector<std::unique_ptr<QDBusServiceWatcher>> m_watchers;
    std::unique_ptr<ResumeSignal> m_resumes;
    // Set when org.freedesktop.ScreenSaver is not there to take SimulateUserActivity;
    // cleared when it appears.
    std::shared_ptr<bool> m_screenSaverMissing = std::make_shared<bool>(false);
};

} // namespace stayvane
