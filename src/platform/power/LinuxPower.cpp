// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/power/LinuxPower.h"

#include "platform/dbus/DBusCall.h"
#include "platform/dbus/PortalRequest.h"
#include "platform/inhibitors/LinuxInhibitors.h"
#include "platform/log/Logger.h"
#include "platform/logind/LidSwitchLock.h"
#include "platform/logind/LogindInhibitor.h"
#include "platform/logind/ResumeSignal.h"
#include "platform/session/SessionType.h"
#include "platform/text/PrintableText.h"
#include "platform/x11/X11Connection.h"

#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>

namespace stayvane {
namespace {

// Keeps the display, the system or the lid from triggering sleep by asking whichever desktop
// services are present. Each request becomes an Assertion in m_assertions, and one or two branches
// try to obtain a hold for it, some falling back from one service to the next. The first hold
// answers the caller with success; when the last branch gives up and nothing is held, settled()
// removes the assertion and answers with the collected failures. Erasing the map entry is what
// releases the holds. Pending callbacks therefore keep only weak pointers, and late grants are
// returned.
const dbus::Target gnomeSession{QStringLiteral("org.gnome.SessionManager"),
                                QStringLiteral("/org/gnome/SessionManager"),
                                QStringLiteral("org.gnome.SessionManager")};
const dbus::Target portalInhibit{QStringLiteral("org.freedesktop.portal.Desktop"),
                                 QStringLiteral("/org/freedesktop/portal/desktop"),
                                 QStringLiteral("org.freedesktop.portal.Inhibit")};
const dbus::Target screenSaver{QStringLiteral("org.freedesktop.ScreenSaver"),
                               QStringLiteral("/org/freedesktop/ScreenSaver"),
                               QStringLiteral("org.freedesktop.ScreenSaver")};
// Only watched for its appearance here; the lock itself is taken through LogindInhibitor.
const QString logindService = QStringLiteral("org.freedesktop.login1");

// gnome-session's and the portal's inhibit flags. 1 (logout) would block shutdown: never.
// gnome-session also turns 4 (suspend) into a logind "sleep" block lock, which refuses the
// user's own suspend as well: it never gets that flag from us.
constexpr uint inhibitSuspend = 4;
constexpr uint inhibitIdle = 8;
const QString applicationName = QStringLiteral("Stayvane");
const QString applicationId = QStringLiteral("org.stayvane.Stayvane");

// org.freedesktop.ScreenSaver comes before the portal: KDE's portal turns an idle
// inhibition into a suspend-only one and the screen still goes dark, while its ScreenSaver
// service keeps it on. A sandboxed program that cannot reach ScreenSaver gets the portal.
enum DisplayStep
{
    // The order of the values is the order of the attempts: holdDisplay() moves on with step + 1,
    // so a new step takes effect by its position here.
    gnomeSessionStep,
    screenSaverStep,
    portalStep,
    x11Step,
    noStepLeft,
};

// What a service answered, in few words: a missing service is "not running".
QString answerText(const dbus::CallResult& result)
{
    return result.status == -ENOENT ? QStringLiteral("not running") : result.errorText();
}

// A reply of the wrong type is refused like an error, with one error line.
QString wrongTypeText(const QString& who, const dbus::CallResult& result, const char* expected)
{
    const QString text = QStringLiteral("%1 answered Inhibit with type \"%2\" instead of \"%3\"")
                             .arg(who, result.reply.signature(), QLatin1String(expected));
    Logger::shared().error(text);
    return text;
}

} // namespace

// The X screen saver suspended and DPMS switched off, restored when the last inhibitor
// that shares it lets go (inhibitors overlap while one is renamed).
class LinuxPower::X11ScreenSaverOff
{
public:
    // The display must stay open for as long as this object lives, since the destructor still uses
    // it.
    explicit X11ScreenSaverOff(Display* display) : m_display(display)
    {
        CARD16 powerLevel = 0;
        BOOL dpmsEnabled = False;
        int eventBase = 0;
        int errorBase = 0;
        // Without the extension, or if its state cannot be read, DPMS is left alone and
        // m_dpmsWasEnabled stays false.
        if (DPMSQueryExtension(display, &eventBase, &errorBase) &&
            DPMSInfo(display, &powerLevel, &dpmsEnabled)) {
            // Remembered so that the destructor switches DPMS on again only where it was on
            // before; a user who had it off keeps it off.
            m_dpmsWasEnabled = dpmsEnabled;
            if (dpmsEnabled)
                DPMSDisable(display);
        }
        XScreenSaverSuspend(display, True);
        // Xlib buffers requests; without the flush they could wait there until something else is
        // sent.
        XFlush(display);
    }
    ~X11ScreenSaverOff()
    {
        XScreenSaverSuspend(m_display, False);
        if (m_dpmsWasEnabled)
            DPMSEnable(m_display);
        XFlush(m_display);
    }
    // A copy would lift the suspension a second time in its destructor; sharing goes through
    // shared_ptr.
    X11ScreenSaverOff(const X11ScreenSaverOff&) = delete;
    X11ScreenSaverOff& operator=(const X11ScreenSaverOff&) = delete;

private:
    Display* m_display;
    bool m_dpmsWasEnabled = false;
};

// Everything one inhibitor holds or waits for; released in the destructor and nowhere
// else. Answers that arrive after it is gone give back what they grant at once.
class LinuxPower::Inhibitor
{
public:
    Inhibitor(uint32_t id, const QString& reason, InhibitorDone done, const QDBusConnection& sessionBus)
        : id(id), reason(reason), done(std::move(done)), m_sessionBus(sessionBus)
    {}
    ~Inhibitor()
    {
        logind.release();
        lidSwitch.release();
        if (gnomeCookie)
            dbus::callNoReply(m_sessionBus, gnomeSession, QStringLiteral("Uninhibit"), {*gnomeCookie});
        if (portal)
            portal->close();
        if (screenSaverCookie)
            dbus::callNoReply(m_sessionBus, screenSaver, QStringLiteral("UnInhibit"), {*screenSaverCookie});
        for (const uint cookie : formerGnomeCookies)
            dbus::callNoReply(m_sessionBus, gnomeSession, QStringLiteral("Uninhibit"), {cookie});
        for (const uint cookie : formerScreenSaverCookies)
            dbus::callNoReply(m_sessionBus, screenSaver, QStringLiteral("UnInhibit"), {cookie});
        for (const std::unique_ptr<PortalRequest>& request : formerPortals)
            request->close();
    }
    Inhibitor(const Inhibitor&) = delete;
    Inhibitor& operator=(const Inhibitor&) = delete;

    bool holdsAnything() const
    {
        return logind.isHeld() || lidSwitchHeld || gnomeCookie || portalHeld || screenSaverCookie ||
               x11ScreenSaverOff;
    }

    // The first mechanism that holds answers the request; one taken again says so.
    void held(const QString& mechanism)
    {
        if (InhibitorDone answer = std::exchange(done, nullptr))
            answer({0, mechanism});
        else if (retaking.remove(mechanism))
            Logger::shared().info(QStringLiteral("resumed: %1 inhibitor taken again").arg(mechanism));
    }

    const uint32_t id;
    const QString reason;
    InhibitorDone done;
    int branchesLeft = 1;
    int lastStatus = -ENOENT;
    QStringList failures;
    LogindInhibitor logind;
    LidSwitchLock::Hold lidSwitch;
    bool lidSwitchHeld = false;
    std::optional<uint> gnomeCookie;
    std::unique_ptr<PortalRequest> portal;
    uint portalFlags = 0;
    bool portalHeld = false;
    // The mechanisms being taken again after a resume.
    QSet<QString> retaking;
    // What was taken again may still have held: another inhibitor of ours with the same reason
    // may have been the one the desktop lost. Given back with the rest.
    std::vector<uint> formerGnomeCookies;
    std::vector<uint> formerScreenSaverCookies;
    std::vector<std::unique_ptr<PortalRequest>> formerPortals;
    std::optional<uint> screenSaverCookie;
    std::shared_ptr<X11ScreenSaverOff> x11ScreenSaverOff;

private:
    QDBusConnection m_sessionBus;
};

LinuxPower::LinuxPower(QDBusConnection systemBus, QDBusConnection sessionBus)
    : m_systemBus(std::move(systemBus)), m_sessionBus(std::move(sessionBus)),
      m_resumes(std::make_unique<ResumeSignal>(m_systemBus, [this] { checkDesktopAfterResume(); }))
{}

LinuxPower::~LinuxPower() = default;

X11Connection* LinuxPower::x11()
{
    // One attempt is made and its outcome kept, even a null one, so that later calls do not try to
    // connect again.
    if (!m_x11Tried) {
        m_x11Tried = true;
        if (currentSessionType() == SessionType::x11)
            m_x11 = X11Connection::open();
    }
    return m_x11.get();
}

uint32_t LinuxPower::acquireInhibitor(InhibitorType type, const QString& reason, InhibitorDone done)
{
    do {
        ++m_lastId;
    } while (m_lastId == 0 || m_inhibitors.count(m_lastId));
    auto inhibitor = std::make_shared<Inhibitor>(m_lastId, reason, std::move(done), m_sessionBus);
    m_inhibitors.emplace(m_lastId, inhibitor);
    switch (type) {
    case InhibitorType::idleDisplaySleep:
        holdDisplay(inhibitor, gnomeSessionStep);
        break;
    case InhibitorType::idleSystemSleep:
        inhibitor->branchesLeft = 2;
        holdIdle(inhibitor);
        holdIdleSuspend(inhibitor, false);
        break;
    case InhibitorType::lidSwitch:
        holdLidSwitch(inhibitor);
        break;
    }
    return inhibitor->id;
}

void LinuxPower::releaseInhibitor(uint32_t id)
{
    m_inhibitors.erase(id);
}

void LinuxPower::setInhibitorLostHandler(std::function<void(uint32_t id)> handler)
{
    m_inhibitorLost = std::move(handler);
}

void LinuxPower::setServiceAppearedHandler(std::function<void()> handler)
{
    m_serviceAppeared = std::move(handler);
    watchServices();
}

void LinuxPower::watchServices()
{
    if (!m_watchers.empty())
        return;
    const auto watch = [this](const QDBusConnection& bus, const QStringList& names) {
        auto watcher = std::make_unique<QDBusServiceWatcher>();
        watcher->setConnection(bus);
        watcher->setWatchMode(QDBusServiceWatcher::WatchForRegistration);
        watcher->setWatchedServices(names);
        QObject::connect(watcher.get(), &QDBusServiceWatcher::serviceRegistered, watcher.get(),
                         [this](const QString& service) {
                             if (service == screenSaver.service)
                                 *m_screenSaverMissing = false;
                             if (m_serviceAppeared)
                                 m_serviceAppeared();
                         });
        m_watchers.push_back(std::move(watcher));
    };
    watch(m_sessionBus, {gnomeSession.service, portalInhibit.service, screenSaver.service});
    watch(m_systemBus, {logindService});
}

// One way of holding the inhibitor gave up; the inhibitor is refused once every way has.
void LinuxPower::settled(uint32_t id)
{
    const auto found = m_inhibitors.find(id);
    if (found == m_inhibitors.end())
        return;
    const std::shared_ptr<Inhibitor> inhibitor = found->second;
    if (--inhibitor->branchesLeft > 0 || inhibitor->holdsAnything() || !inhibitor->done)
        return;
    m_inhibitors.erase(found);
    const InhibitorDone answer = std::exchange(inhibitor->done, nullptr);
    answer({inhibitor->lastStatus, inhibitor->failures.join(QStringLiteral("; "))});
}

// logind's answer for the idle lock or the share of the lid switch lock.
void LinuxPower::logindAnswered(const std::weak_ptr<Inhibitor>& weak, int status, const QString& detail)
{
    const auto held = weak.lock();
    if (!held)
        return;
    if (status == 0) {
        held->held(QStringLiteral("logind"));
        return;
    }
    held->lastStatus = status;
    held->failures << QStringLiteral("logind: ") +
                          (status == -ENOENT ? QStringLiteral("not running") : detail);
    settled(held->id);
}

void LinuxPower::holdIdle(const std::shared_ptr<Inhibitor>& inhibitor)
{
    const std::weak_ptr<Inhibitor> weak = inhibitor;
    inhibitor->logind.setRestartHandler(
        [this, id = inhibitor->id](int status) { mechanismEnded(id, status); });
    inhibitor->logind.acquire(
        m_systemBus, QStringLiteral("idle"), applicationName, inhibitor->reason, QStringLiteral("block"),
        [this, weak](int status, const QString& detail) { logindAnswered(weak, status, detail); });
}

// A share of the program's one lid switch lock, which keep-awake names while it holds it.
void LinuxPower::holdLidSwitch(const std::shared_ptr<Inhibitor>& inhibitor)
{
    const std::weak_ptr<Inhibitor> weak = inhibitor;
    const auto answered = [this, weak](int status, const QString& detail) {
        if (const auto held = weak.lock(); held && status == 0)
            held->lidSwitchHeld = true;
        logindAnswered(weak, status, detail);
    };
    const auto lost = [this, weak](int status) {
        if (const auto held = weak.lock()) {
            held->lidSwitchHeld = false;
            mechanismEnded(held->id, status);
        }
    };
    inhibitor->lidSwitch =
        LidSwitchLock::on(m_systemBus)->hold(LidSwitchUser::keepAwake, inhibitor->reason, answered, lost);
}

// What the desktop itself obeys before suspending an idle machine. gnome-session's idle flag
// keeps the session from going idle, so that gnome-settings-daemon never starts its idle
// suspend; it keeps the screen on too, but GNOME has nothing else that leaves the user's
// own suspend working. Where gnome-session does not run, the portal's suspend flag (KDE
// hands it to PowerDevil, which takes no logind lock for it). Not the portal where
// gnome-session runs and refused: GNOME's portal hands its flags on to gnome-session. No
// further fallback: the logind lock beside it holds on its own.
void LinuxPower::holdIdleSuspend(const std::shared_ptr<Inhibitor>& inhibitor, bool viaPortal)
{
    const std::weak_ptr<Inhibitor> weak = inhibitor;
    const auto next = [this, weak, viaPortal] {
        const auto refused = weak.lock();
        if (!refused)
            return;
        // lastStatus is gnome-session's answer here: set just before this runs.
        if (viaPortal || refused->lastStatus != -ENOENT)
            settled(refused->id);
        else
            holdIdleSuspend(refused, true);
    };
    if (viaPortal)
        inhibitThroughPortal(inhibitor, inhibitSuspend, next);
    else
        inhibitThroughGnomeSession(inhibitor, inhibitIdle, next);
}

void LinuxPower::holdDisplay(const std::shared_ptr<Inhibitor>& inhibitor, int step)
{
    const std::weak_ptr<Inhibitor> weak = inhibitor;
    const auto next = [this, weak, step] {
        if (const auto refused = weak.lock())
            holdDisplay(refused, step + 1);
    };
    switch (step) {
    case gnomeSessionStep:
        inhibitThroughGnomeSession(inhibitor, inhibitIdle, next);
        return;
    case portalStep:
        inhibitThroughPortal(inhibitor, inhibitIdle, next);
        return;
    case screenSaverStep:
        inhibitThroughScreenSaver(inhibitor, next);
        return;
    case x11Step:
        if (suspendX11ScreenSaver(*inhibitor))
            inhibitor->held(QStringLiteral("X11 screen saver and DPMS"));
        else
            next();
        return;
    default:
        settled(inhibitor->id);
    }
}

// The services that answer Inhibit with a cookie and give it back through a method of their
// own: gnome-session and org.freedesktop.ScreenSaver.
struct LinuxPower::CookieService
{
    const dbus::Target& target;
    const char* releaseMethod;
    QString name;
    std::optional<uint> Inhibitor::*cookie;
};

void LinuxPower::inhibitForCookie(const std::shared_ptr<Inhibitor>& inhibitor, const CookieService& service,
                                  const QVariantList& arguments, std::function<void()> refused)
{
    const std::weak_ptr<Inhibitor> weak = inhibitor;
    const QDBusConnection bus = m_sessionBus;
    dbus::callAsync(bus, service.target, QStringLiteral("Inhibit"), arguments,
                    [weak, bus, service, refused = std::move(refused)](const dbus::CallResult& result) {
                        const bool typed = result.ok() && result.hasSignature("u");
                        const uint cookie = typed ? result.firstArgument().toUInt() : 0;
                        const auto waiting = weak.lock();
                        if (!waiting) {
                            if (typed)
                                dbus::callNoReply(bus, service.target, QLatin1String(service.releaseMethod),
                                                  {cookie});
                            return;
                        }
                        if (typed) {
                            (*waiting).*service.cookie = cookie;
                            waiting->held(service.name);
                            return;
                        }
                        waiting->lastStatus = result.ok() ? -EIO : result.status;
                        waiting->failures << service.name + QStringLiteral(": ") +
                                                 (result.ok() ? wrongTypeText(service.name, result, "u")
                                                              : answerText(result));
                        refused();
                    });
}

void LinuxPower::inhibitThroughGnomeSession(const std::shared_ptr<Inhibitor>& inhibitor, uint flags,
                                            std::function<void()> refused)
{
    inhibitForCookie(inhibitor,
                     {gnomeSession, "Uninhibit", QStringLiteral("gnome-session"), &Inhibitor::gnomeCookie},
                     {applicationId, 0u, inhibitor->reason, flags}, std::move(refused));
}

void LinuxPower::inhibitThroughPortal(const std::shared_ptr<Inhibitor>& inhibitor, uint flags,
                                      std::function<void()> refused)
{
    const std::weak_ptr<Inhibitor> weak = inhibitor;
    inhibitor->portalFlags = flags;
    inhibitor->portal = std::make_unique<PortalRequest>(
        m_sessionBus, [weak, refused = std::move(refused)](const PortalAnswer& answer) {
            const auto waiting = weak.lock();
            if (!waiting)
                return;
            if (answer.status == 0) {
                waiting->portalHeld = true;
                waiting->held(QStringLiteral("desktop portal"));
                return;
            }
            // The request is deleted later: this runs inside its own signal.
            PortalRequest* request = waiting->portal.release();
            request->close();
            request->deleteLater();
            waiting->lastStatus = answer.status;
            QString detail = answer.detail;
            if (const auto& call = answer.failedCall)
                detail = call->ok() ? wrongTypeText(QStringLiteral("The desktop portal"), *call, "o")
                                    : answerText(*call);
            waiting->failures << QStringLiteral("desktop portal: ") + detail;
            refused();
        });
    inhibitor->portal->send(portalInhibit, QStringLiteral("Inhibit"), {QString(), flags},
                            {{QStringLiteral("reason"), inhibitor->reason}});
}

void LinuxPower::inhibitThroughScreenSaver(const std::shared_ptr<Inhibitor>& inhibitor,
                                           std::function<void()> refused)
{
    inhibitForCookie(inhibitor,
                     {screenSaver, "UnInhibit", QStringLiteral("org.freedesktop.ScreenSaver"),
                      &Inhibitor::screenSaverCookie},
                     {applicationName, inhibitor->reason}, std::move(refused));
}

bool LinuxPower::suspendX11ScreenSaver(Inhibitor& inhibitor)
{
    X11Connection* connection = x11();
    if (!connection) {
        inhibitor.failures << QStringLiteral("X11: no X server in this session");
        return false;
    }
    inhibitor.x11ScreenSaverOff = m_x11ScreenSaverOff.lock();
    if (!inhibitor.x11ScreenSaverOff) {
        inhibitor.x11ScreenSaverOff = std::make_shared<X11ScreenSaverOff>(connection->display());
        m_x11ScreenSaverOff = inhibitor.x11ScreenSaverOff;
    }
    return true;
}

// An inhibitor that still holds something else (the portal's inhibitor) stays.
void LinuxPower::mechanismEnded(uint32_t id, int status)
{
    const auto found = m_inhibitors.find(id);
    if (status == 0 || found == m_inhibitors.end() || found->second->holdsAnything())
        return;
    m_inhibitors.erase(found);
    if (m_inhibitorLost)
        m_inhibitorLost(id);
}

// A suspend may leave the desktop without an inhibitor it granted (a restart while asleep):
// each one its list no longer shows is taken again. Only inhibitors that held a desktop
// mechanism when the list was asked for, and still exist when it came, are looked at.
void LinuxPower::checkDesktopAfterResume()
{
    std::vector<std::weak_ptr<Inhibitor>> asked;
    for (const auto& [id, inhibitor] : m_inhibitors)
        if (inhibitor->gnomeCookie || inhibitor->screenSaverCookie || inhibitor->portalHeld)
            asked.push_back(inhibitor);
    if (asked.empty())
        return;
    // Nothing here is used once every inhibitor asked about is gone, as with this object.
    LinuxInhibitors(m_systemBus, m_sessionBus, applicationId, applicationName)
        .listInhibitors([this, asked](const InhibitorListing& listing) {
            if (listing.isComplete())
                takeAgainWhereUnlisted(asked, listing);
        });
}

// Our inhibitors of one reason are counted against the entries of ours the desktop lists with
// that reason: gnome-session lists what we asked of it, PowerDevil what the portal and
// ScreenSaver handed on. A source that could not list is left alone.
void LinuxPower::takeAgainWhereUnlisted(const std::vector<std::weak_ptr<Inhibitor>>& asked,
                                        const InhibitorListing& listing)
{
    std::map<std::pair<QString, QString>, int> listed; // (source, reason) → entries not matched yet
    QSet<QString> readable;
    for (const InhibitorSourceAnswer& answer : listing.answers) {
        if (!answer.error.isEmpty())
            continue;
        readable.insert(answer.source);
        for (const stayvane::Inhibitor& entry : answer.inhibitors)
            if (entry.isOurs)
                ++listed[{answer.source, entry.why}];
    }
    for (const std::weak_ptr<Inhibitor>& weak : asked) {
        const auto inhibitor = weak.lock();
        if (!inhibitor)
            continue;
        const QString why = printableText(inhibitor->reason, longestMessage);
        struct Held
        {
            bool holds;
            const char* mechanism;
            const QString& source; // the list it shows in
        };
        const Held mechanisms[] = {
            {inhibitor->gnomeCookie.has_value(), "gnome-session", LinuxInhibitors::gnomeSource},
            {inhibitor->screenSaverCookie.has_value(), "org.freedesktop.ScreenSaver",
             LinuxInhibitors::kdeSource},
            {inhibitor->portalHeld, "desktop portal", LinuxInhibitors::kdeSource},
        };
        for (const auto& [holds, mechanism, source] : mechanisms) {
            if (!holds || !readable.contains(source))
                continue;
            if (int& left = listed[{source, why}]; left > 0) {
                --left;
                continue;
            }
            takeAgain(inhibitor, QLatin1String(mechanism));
        }
    }
}

// The desktop lists one of ours with this reason fewer than we hold: this one is asked for
// again, and what it held is given back only when the inhibitor is released.
void LinuxPower::takeAgain(const std::shared_ptr<Inhibitor>& inhibitor, const QString& mechanism)
{
    inhibitor->retaking.insert(mechanism);
    const std::weak_ptr<Inhibitor> weak = inhibitor;
    auto refused = [this, weak, mechanism] {
        const auto lost = weak.lock();
        if (!lost)
            return;
        lost->retaking.remove(mechanism);
        Logger::shared().error(
            QStringLiteral("resumed: %1 inhibitor could not be taken again: %2")
                .arg(mechanism, lost->failures.isEmpty() ? QString() : lost->failures.last()));
        mechanismEnded(lost->id, lost->lastStatus);
    };
    if (mechanism == QLatin1String("gnome-session")) {
        inhibitor->formerGnomeCookies.push_back(*std::exchange(inhibitor->gnomeCookie, std::nullopt));
        inhibitThroughGnomeSession(inhibitor, inhibitIdle, std::move(refused));
    } else if (mechanism == QLatin1String("org.freedesktop.ScreenSaver")) {
        inhibitor->formerScreenSaverCookies.push_back(
            *std::exchange(inhibitor->screenSaverCookie, std::nullopt));
        inhibitThroughScreenSaver(inhibitor, std::move(refused));
    } else {
        inhibitor->formerPortals.push_back(std::move(inhibitor->portal));
        inhibitor->portalHeld = false;
        inhibitThroughPortal(inhibitor, inhibitor->portalFlags, std::move(refused));
    }
}

bool LinuxPower::gnomeSessionHoldsIdle() const
{
    return std::any_of(m_inhibitors.begin(), m_inhibitors.end(),
                       [](const auto& entry) { return entry.second->gnomeCookie.has_value(); });
}

void LinuxPower::declareUserActivity(const QString&, ActivityDone done)
{
    if (X11Connection* connection = x11()) {
        XResetScreenSaver(connection->display());
        XFlush(connection->display());
    }
    const auto answer = [done = std::move(done)](int status) {
        if (done)
            QTimer::singleShot(0, [done, status] { done(status); });
    };
    // GNOME has no call for it: the idle inhibitor held against display sleep keeps the
    // screen saver and the lock away by itself.
    if (gnomeSessionHoldsIdle()) {
        answer(0);
        return;
    }
    // A ScreenSaver service that has not got the call is asked again only once one
    // (re)appears on the bus, not at every declaration.
    if (*m_screenSaverMissing) {
        answer(-ENOENT);
        return;
    }
    const std::weak_ptr<bool> missing = m_screenSaverMissing;
    dbus::callAsync(m_sessionBus, screenSaver, QStringLiteral("SimulateUserActivity"), {},
                    [missing, answer](const dbus::CallResult& result) {
                        if (const auto flag = missing.lock(); flag && result.status == -ENOENT)
                            *flag = true;
                        answer(result.status);
                    });
    watchServices();
}

} // namespace stayvane
