// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "Logind.h"
#include "MutterMonitors.h"
#include "platform/dbus/DBusCall.h"
#include "platform/display/MutterScreenCastDisplay.h"
#include "services/VirtualDisplayService.h"

#include <QProcess>
#include <QtTest>

using namespace stayvane;
using namespace stayvane::test;

Q_DECLARE_METATYPE(stayvane::DisplayConfig)

namespace {

constexpr int appearanceTimeoutMs = 20000;

// Our monitor: the one mutter lists now that it did not list before.
std::optional<ShownMonitor> addedMonitor(const QList<ShownMonitor>& before)
{
    for (const ShownMonitor& monitor : mutterMonitors()) {
        const bool known = std::any_of(before.begin(), before.end(), [&](const ShownMonitor& other) {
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
        return inhibitor.mid(0, 2) == QStringList{"handle-lid-switch", "Stayvane"};
    });
}

// Waits until every message mutter sent before answering a call now has been handled here.
void waitForMutterRoundTrip()
{
    bool answered = false;
    dbus::callAsync(
        QDBusConnection::sessionBus(),
        {MutterScreenCastDisplay::serviceName, "/org/gnome/Mutter/ScreenCast", "org.freedesktop.DBus.Peer"},
        "Ping", {}, [&answered](const dbus::CallResult&) { answered = true; });
    QTRY_VERIFY(answered);
}

} // namespace

class MutterScreenCastDisplayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!dbus::nameHasOwner(QDBusConnection::systemBus(), "org.freedesktop.login1")) {
            m_logind = startLogind();
            QVERIFY(m_logind);
        }
        QVERIFY(MutterScreenCastDisplay::isUsableHere(QDBusConnection::sessionBus()));
        m_screen = mutterMonitors();
        QCOMPARE(m_screen.size(), 1);
    }

    void cleanup() { QTRY_COMPARE(mutterMonitors().size(), m_screen.size()); }

    void monitorAppearsRightOfScreenWhileDisplayExists_data()
    {
        QTest::addColumn<DisplayConfig>("config");
        QTest::addColumn<bool>("hiDPI");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("scaleLine");
        QTest::newRow("plain") << DisplayConfig{1280, 720, 30.0, false} << false << 1.0 << "";
        QTest::newRow("HiDPI") << DisplayConfig{1920, 1080, 60.0, true} << true << 2.0 << "";
        // 640x360 logical pixels are fewer than mutter gives a scaled monitor.
        QTest::newRow("HiDPI not offered")
            << DisplayConfig{1280, 720, 30.0, true} << true << 1.0
            << "[INFO] GNOME offers no 2\u00d7 scale for the 1280x720 monitor %1; it keeps scale 1";
    }

    // The display is shown once mutter lists its monitor, under mutter's name and at its
    // scale; the screen stays as it was.
    void monitorAppearsRightOfScreenWhileDisplayExists()
    {
        QFETCH(DisplayConfig, config);
        QFETCH(bool, hiDPI);
        QFETCH(double, scale);
        QFETCH(QString, scaleLine);
        MutterScreenCastDisplay platform(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        QVERIFY(platform.isAvailable());
        QCOMPARE(platform.backendName(), QStringLiteral("GNOME ScreenCast"));
        VirtualDisplayService service(platform);
        LogReader log;

        QVERIFY(!service.createDisplay(config, hiDPI));
        QVERIFY(service.isDisplayPending());
        QVERIFY(!service.isDisplayCreated());
        QTRY_VERIFY_WITH_TIMEOUT(service.isDisplayCreated(), appearanceTimeoutMs);
        QVERIFY(!service.isDisplayPending());
        QVERIFY(service.displayID() != 0);

        const std::optional<ShownMonitor> monitor = addedMonitor(m_screen);
        QVERIFY(monitor);
        QCOMPARE(service.systemName(), monitor->connector);
        QVERIFY(monitor->connector.startsWith("Meta-"));
        QCOMPARE(monitor->vendor, QStringLiteral("MetaVendor"));
        QCOMPARE(QSize(monitor->width, monitor->height), QSize(int(config.width), int(config.height)));
        QCOMPARE(monitor->refreshRate, config.refreshRate);
        QCOMPARE(QPoint(monitor->x, monitor->y), QPoint(m_screen.first().width, 0));
        QCOMPARE(log.lines().filter("scale").join('\n'), scaleLine.arg(monitor->connector));
        QCOMPARE(monitor->scale, scale);
        const ShownMonitor screen = mutterMonitors().first();
        QCOMPARE(QList<QVariant>({screen.connector, screen.x, screen.y, screen.scale, screen.primary}),
                 QList<QVariant>({m_screen.first().connector, m_screen.first().x, m_screen.first().y,
                                  m_screen.first().scale, m_screen.first().primary}));
        QTRY_VERIFY(holdsLidSwitch());
        QCOMPARE(log.lines().filter("Virtual display created:").size(), 1);

        service.destroyDisplay();

        QVERIFY(service.systemName().isEmpty());
        QTRY_VERIFY(!addedMonitor(m_screen));
        QTRY_VERIFY(!holdsLidSwitch());
    }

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

        LogReader log;
        // Removing mutter's node from PipeWire ends the stream; the display stops its
        // session, which takes the monitor away.
        QCOMPARE(QProcess::execute("pw-cli", {"destroy", QString::number(display->displayID())}), 0);

        QTRY_COMPARE(ended, 1);
        QCOMPARE(log.lines(), QStringList{"[INFO] GNOME virtual monitor ended: the stream was closed"});
        QVERIFY(!display->isPending());
        QTRY_VERIFY(!addedMonitor(m_screen));
        waitForMutterRoundTrip();
        QCOMPARE(ended, 1);
        QCOMPARE(shown, 1);
    }

private:
    std::unique_ptr<DBusMock> m_logind;
    QList<ShownMonitor> m_screen;
};

QTEST_GUILESS_MAIN(MutterScreenCastDisplayTest)
#include "test_mutter_screencast_display.moc"
