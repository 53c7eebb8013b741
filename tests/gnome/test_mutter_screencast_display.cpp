// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "Logind.h"
#include "MutterDisplayConfig.h"
#include "platform/dbus/DBusCall.h"
#include "platform/display/MutterScreenCastDisplay.h"
#include "services/VirtualDisplayService.h"

#include <QProcess>
#include <QtTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Creating a monitor takes several steps between processes, so this allows more than the 5 seconds
// QTRY_VERIFY waits by default.
constexpr int appearanceTimeoutMs = 20000;

// Our monitor: the one mutter lists now that it did not list before.
std::optional<MutterMonitor> addedMonitor(const QList<MutterMonitor>& before)
{
    // Monitors are told apart by connector alone, so a change of mode or position does not make a
    // known one look new. Each call asks mutter afresh, which lets callers repeat it until the
    // monitor comes or goes.
    for (const MutterMonitor& monitor : mutterMonitors()) {
        const bool known = std::any_of(before.begin(), before.end(), [&](const MutterMonitor& other) {
            return other.connector == monitor.connector;
        });
        if (!known)
            return monitor;
    }
    return std::nullopt;
}

bool holdsLidSwitch()
{
    const QList<QStringList> inhibitors = logindInhibitors();
    return std::any_of(inhibitors.begin(), inhibitors.end(), [](const QStringList& inhibitor) {
        // The first two fields are what is locked and by whom. They must match exactly: a lock on
        // a longer list that merely includes handle-lid-switch does not count.
        return inhibitor.mid(0, 2) == QStringList{"handle-lid-switch", "Stayvane"};
    });
}

// Waits until every message mutter sent before answering a call now has been handled here.
void waitForMutterRoundTrip()
{
    bool answered = false;
    // D-Bus keeps the order of messages between two peers, so when the reply to Ping arrives, the
    // signals mutter sent before it on this connection have arrived too.
    dbus::callAsync(
        QDBusConnection::sessionBus(),
        {MutterScreenCastDisplay::serviceName, "/org/gnome/Mutter/ScreenCast", "org.freedesktop.DBus.Peer"},
        "Ping", {}, [&answered](const dbus::CallResult&) { answered = true; });
    QTRY_VERIFY(answered);
}

} // namespace

// Runs against a real mutter on the session bus that shows exactly one screen. That screen is
// recorded once in m_screen, and the tests recognise their own monitor as the one missing from it.
class MutterScreenCastDisplayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A login manager already on the system bus is used as it is; otherwise a mock takes its
        // name and is kept in m_logind for all the tests.
        if (!dbus::nameHasOwner(QDBusConnection::systemBus(), "org.freedesktop.login1")) {
            m_logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
            QVERIFY(m_logind);
        }
        QVERIFY(MutterScreenCastDisplay::isUsableHere(QDBusConnection::sessionBus()));
        m_screen = mutterMonitors();
        // More than one screen would make the expected position of the new monitor, right of the
        // first one, ambiguous.
        QCOMPARE(m_screen.size(), 1);
    }

    // Runs after the test's local objects are destroyed. Waiting for the old count keeps a monitor
    // that is slow to vanish from being mistaken for the next test's own.
    void cleanup() { QTRY_COMPARE(mutterMonitors().size(), m_screen.size()); }

    void monitorAppearsRightOfScreenWhileDisplayExists()
    {
        MutterScreenCastDisplay platform(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        QVERIFY(platform.isAvailable());
        QCOMPARE(platform.backendName(), QStringLiteral("GNOME ScreenCast"));
        VirtualDisplayService service(platform);
        LogReader log;

        // False does not mean failure here: the display is only pending, and becomes created
        // later, while the event loop runs.
        QVERIFY(!service.createDisplay({1280, 720, 30.0, false}, false));
        QVERIFY(service.isDisplayPending());
        QVERIFY(!service.isDisplayCreated());
        QTRY_VERIFY_WITH_TIMEOUT(service.isDisplayCreated(), appearanceTimeoutMs);
        QVERIFY(!service.isDisplayPending());
        QVERIFY(service.displayID() != 0);

        std::optional<MutterMonitor> monitor;
        // The assignment is repeated on each try, so monitor holds the answer of the successful
        // one for the checks below.
        QTRY_VERIFY((monitor = addedMonitor(m_screen)).has_value());
        QCOMPARE(monitor->vendor, QStringLiteral("MetaVendor"));
        QCOMPARE(QSize(monitor->width, monitor->height), QSize(1280, 720));
        QCOMPARE(monitor->refreshRate, 30.0);
        // The new monitor starts where the screen ends: next to a screen 1920 pixels wide it is
        // expected at 1920, 0.
        QCOMPARE(QPoint(monitor->x, monitor->y), QPoint(m_screen.first().width, 0));
        QVERIFY(holdsLidSwitch());
        QCOMPARE(log.lines().filter("Virtual display created:").size(), 1);

        // The monitor and the lid switch lock are released by other processes, so both are waited
        // for rather than checked at once.
        service.destroyDisplay();

        QTRY_VERIFY(!addedMonitor(m_screen));
        QTRY_VERIFY(!holdsLidSwitch());
    }

    // Uses the platform without the service, with handlers that count, so that a second call of
    // either handler would show.
    void closedStreamEndsTheDisplayOnce()
    {
        MutterScreenCastDisplay platform(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        int shown = 0;
        int ended = 0;
        VirtualDisplayDescriptor descriptor;
        descriptor.maxPixelsWide = 1600;
        descriptor.maxPixelsHigh = 900;
        descriptor.readyHandler = [&shown] { ++shown; };
        descriptor.terminationHandler = [&ended] { ++ended; };
        std::unique_ptr<VirtualDisplay> display = platform.createDisplay(descriptor);
        QVERIFY(display);
        QVERIFY(display->applySettings({false, {{1600, 900, 30.0}}}));
        QTRY_COMPARE_WITH_TIMEOUT(shown, 1, appearanceTimeoutMs);
        QTRY_VERIFY(addedMonitor(m_screen).has_value());

        // Created only once the monitor is up, because the check below compares all the lines of
        // this reader with a single message.
        LogReader log;
        // Removing mutter's node from PipeWire ends the stream; the display stops its
        // session, which takes the monitor away.
        QCOMPARE(QProcess::execute("pw-cli", {"destroy", QString::number(display->displayID())}), 0);

        QTRY_COMPARE(ended, 1);
        QCOMPARE(log.lines(), QStringList{"[INFO] GNOME virtual monitor ended: the stream was closed"});
        QVERIFY(!display->isPending());
        QTRY_VERIFY(!addedMonitor(m_screen));
        waitForMutterRoundTrip();
        // Checked again after the round trip: a late signal from mutter about the stopped session
        // must not report the end a second time.
        QCOMPARE(ended, 1);
        QCOMPARE(shown, 1);
    }

private:
    std::unique_ptr<DBusMock> m_logind;
    QList<MutterMonitor> m_screen;
};

// The test needs an event loop and D-Bus but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(MutterScreenCastDisplayTest)
#include "test_mutter_screencast_display.moc"
