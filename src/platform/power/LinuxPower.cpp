// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/power/LinuxPower.h"

#include "platform/dbus/DBusCall.h"
#include "platform/logind/LogindInhibitor.h"
#include "platform/session/SessionType.h"
#include "platform/x11/X11Connection.h"

#include <QDBusObjectPath>
#include <QVariantMap>
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <cerrno>
#include <optional>

namespace stayvane {
namespace {

const dbus::Target portalInhibit{QStringLiteral("org.freedesktop.portal.Desktop"),
                                 QStringLiteral("/org/freedesktop/portal/desktop"),
                                 QStringLiteral("org.freedesktop.portal.Inhibit")};
const dbus::Target screenSaver{QStringLiteral("org.freedesktop.ScreenSaver"),
                               QStringLiteral("/org/freedesktop/ScreenSaver"),
                               QStringLiteral("org.freedesktop.ScreenSaver")};

constexpr uint portalFlagSuspend = 4;
constexpr uint portalFlagIdle = 8;
const QString applicationName = QStringLiteral("Stayvane");

} // namespace

// Everything one assertion holds; released in the destructor and nowhere else.
class LinuxPower::Held
{
public:
    Held(const QDBusConnection& sessionBus, X11Connection* x11) : m_sessionBus(sessionBus), m_x11(x11) {}
    ~Held()
    {
        logind.release();
        if (!portalHandle.isEmpty())
            dbus::callNoReply(
                m_sessionBus,
                {portalInhibit.service, portalHandle, QStringLiteral("org.freedesktop.portal.Request")},
                QStringLiteral("Close"));
        if (screenSaverCookie)
            dbus::callNoReply(m_sessionBus, screenSaver, QStringLiteral("UnInhibit"), {*screenSaverCookie});
        if (x11Suspended && m_x11) {
            XScreenSaverSuspend(m_x11->display(), False);
            if (dpmsWasEnabled)
                DPMSEnable(m_x11->display());
            XFlush(m_x11->display());
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    bool holdsAnything() const
    {
        return logind.isHeld() || !portalHandle.isEmpty() || screenSaverCookie || x11Suspended;
    }

    LogindInhibitor logind;
    QString portalHandle;
    std::optional<uint> screenSaverCookie;
    bool x11Suspended = false;
    bool dpmsWasEnabled = false;

private:
    QDBusConnection m_sessionBus;
    X11Connection* m_x11;
};

LinuxPower::LinuxPower(QDBusConnection systemBus, QDBusConnection sessionBus)
    : m_systemBus(std::move(systemBus)), m_sessionBus(std::move(sessionBus))
{}

LinuxPower::~LinuxPower() = default;

X11Connection* LinuxPower::x11()
{
    if (!m_x11Tried) {
        m_x11Tried = true;
        if (currentSessionType() == SessionType::x11)
            m_x11 = X11Connection::open();
    }
    return m_x11.get();
}

bool LinuxPower::portalRuns()
{
    return dbus::nameHasOwner(m_sessionBus, portalInhibit.service);
}

int LinuxPower::createAssertion(PowerAssertionType type, const QString& reason, uint32_t& id)
{
    auto held = std::make_unique<Held>(m_sessionBus, x11());
    const int status = type == PowerAssertionType::preventUserIdleDisplaySleep ? holdDisplay(*held, reason)
                                                                               : holdSystem(*held, reason);
    if (!held->holdsAnything())
        return status < 0 ? status : -EIO;
    do {
        ++m_lastId;
    } while (m_lastId == 0 || m_held.count(m_lastId));
    id = m_lastId;
    if (held->logind.isHeld())
        held->logind.setRestartHandler([this, id](int status) { logindRestarted(id, status); });
    m_held.emplace(id, std::move(held));
    return 0;
}

void LinuxPower::setAssertionLostHandler(std::function<void(uint32_t id)> handler)
{
    m_assertionLost = std::move(handler);
}

// An assertion that still holds something else (the portal's inhibitor) stays.
void LinuxPower::logindRestarted(uint32_t id, int status)
{
    const auto found = m_held.find(id);
    if (status == 0 || found == m_held.end() || found->second->holdsAnything())
        return;
    m_held.erase(found);
    if (m_assertionLost)
        m_assertionLost(id);
}

void LinuxPower::releaseAssertion(uint32_t id)
{
    m_held.erase(id);
}

int LinuxPower::holdDisplay(Held& held, const QString& reason)
{
    if (portalRuns()) {
        const auto result =
            dbus::call(m_sessionBus, portalInhibit, QStringLiteral("Inhibit"),
                       {QString(), portalFlagIdle, QVariantMap{{QStringLiteral("reason"), reason}}});
        if (result.ok()) {
            held.portalHandle = qvariant_cast<QDBusObjectPath>(result.firstArgument()).path();
            return 0;
        }
    }
    const auto result =
        dbus::call(m_sessionBus, screenSaver, QStringLiteral("Inhibit"), {applicationName, reason});
    if (result.ok()) {
        held.screenSaverCookie = result.firstArgument().toUInt();
        return 0;
    }
    if (X11Connection* connection = x11()) {
        Display* display = connection->display();
        CARD16 powerLevel = 0;
        BOOL dpmsEnabled = False;
        int eventBase = 0;
        int errorBase = 0;
        if (DPMSQueryExtension(display, &eventBase, &errorBase) &&
            DPMSInfo(display, &powerLevel, &dpmsEnabled)) {
            held.dpmsWasEnabled = dpmsEnabled;
            if (dpmsEnabled)
                DPMSDisable(display);
        }
        XScreenSaverSuspend(display, True);
        XFlush(display);
        held.x11Suspended = true;
        return 0;
    }
    return result.status;
}

int LinuxPower::holdSystem(Held& held, const QString& reason)
{
    const int status = held.logind.acquire(m_systemBus, QStringLiteral("idle"), applicationName, reason);
    if (portalRuns()) {
        const auto portal =
            dbus::call(m_sessionBus, portalInhibit, QStringLiteral("Inhibit"),
                       {QString(), portalFlagSuspend, QVariantMap{{QStringLiteral("reason"), reason}}});
        if (portal.ok())
            held.portalHandle = qvariant_cast<QDBusObjectPath>(portal.firstArgument()).path();
    }
    return status;
}

int LinuxPower::declareUserActivity(const QString&)
{
    const auto result = dbus::call(m_sessionBus, screenSaver, QStringLiteral("SimulateUserActivity"));
    if (X11Connection* connection = x11()) {
        XResetScreenSaver(connection->display());
        XFlush(connection->display());
    }
    return result.status;
}

} // namespace stayvane
