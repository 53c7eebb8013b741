// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "Logind.h"
#include "Xrandr.h"
#include "platform/display/RandrDisplay.h"
#include "platform/x11/X11Connection.h"
#include "services/VirtualDisplayService.h"

#include <QtTest>
#include <X11/Xlib.h>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const QString monitorName = QStringLiteral("Stayvane Virtual Display");

uint32_t nameAtom()
{
    auto x11 = X11Connection::open();
    return x11 ? uint32_t(XInternAtom(x11->display(), monitorName.toUtf8().constData(), True)) : 0;
}

} // namespace

class RandrDisplayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_logind = startLogind();
        QVERIFY(m_logind);
        QCOMPARE(xrandrMonitors(), QStringList{bareScreenMonitor});
        QCOMPARE(xrandrFramebuffer(), QStringLiteral("1920x1080"));
    }

    // Every case starts from the bare screen.
    void cleanup()
    {
        runXrandr({"--delmonitor", monitorName});
        runXrandr({"--fb", "1920x1080"});
        qunsetenv("XDG_SESSION_TYPE");
        qputenv("XDG_SESSION_TYPE", "x11");
        QVERIFY(waitForInhibitorCount(0));
    }

    void createAddsMonitorRightOfScreen_data()
    {
        QTest::addColumn<DisplayConfig>("config");
        QTest::addColumn<bool>("hiDPI");
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<QString>("grownFramebuffer");
        QTest::newRow("full HD") << DisplayConfig{1920, 1080, 60.0, true} << false
                                 << "Stayvane Virtual Display 1920/600x1080/340+1920+0"
                                 << "3840x1080";
        QTest::newRow("hiDPI halves the millimetres") << DisplayConfig{1280, 720, 30.0, false} << true
                                                      << "Stayvane Virtual Display 1280/300x720/170+1920+0"
                                                      << "3200x1080";
    }
    void createAddsMonitorRightOfScreen()
    {
        QFETCH(DisplayConfig, config);
        QFETCH(bool, hiDPI);
        QFETCH(QString, monitor);
        QFETCH(QString, grownFramebuffer);
        RandrDisplay platform(QDBusConnection::systemBus());
        QVERIFY(platform.isAvailable());
        VirtualDisplayService service(platform);

        QVERIFY(!service.createDisplay(config, hiDPI));

        QCOMPARE(xrandrMonitors(), (QStringList{monitor, bareScreenMonitor}));
        QCOMPARE(xrandrFramebuffer(), grownFramebuffer);
        QVERIFY(service.displayID() != 0);
        QCOMPARE(service.displayID(), nameAtom());
        // logind answers the lid-switch request a little later.
        QVERIFY(waitForInhibitorCount(1));
        QCOMPARE(logindInhibitors().first().mid(0, 2), (QStringList{"handle-lid-switch", "Stayvane"}));
        QCOMPARE(logindInhibitors().first().last(), QStringLiteral("block"));

        service.destroyDisplay();

        QCOMPARE(xrandrMonitors(), QStringList{bareScreenMonitor});
        QCOMPARE(xrandrFramebuffer(), QStringLiteral("1920x1080"));
        QVERIFY(waitForInhibitorCount(0));
    }

    void replacingKeepsOneMonitor()
    {
        RandrDisplay platform(QDBusConnection::systemBus());
        VirtualDisplayService service(platform);

        QVERIFY(!service.createDisplay({1920, 1080, 60.0, false}, false));
        QVERIFY(!service.createDisplay({1600, 900, 60.0, false}, false));

        QCOMPARE(xrandrMonitors(),
                 (QStringList{"Stayvane Virtual Display 1600/600x900/340+1920+0", bareScreenMonitor}));
        QCOMPARE(xrandrFramebuffer(), QStringLiteral("3520x1080"));
        QVERIFY(waitForInhibitorCount(1));
    }

    void sizeBeyondTheScreenLimitIsRefused()
    {
        RandrDisplay platform(QDBusConnection::systemBus());
        VirtualDisplayService service(platform);

        QCOMPARE(service.createDisplay({2560, 1440, 60.0, false}, false),
                 VirtualDisplayError::creationFailed);

        QCOMPARE(xrandrMonitors(), QStringList{bareScreenMonitor});
        QCOMPARE(xrandrFramebuffer(), QStringLiteral("1920x1080"));
        QVERIFY(logindInhibitors().isEmpty());
    }

    void removalByAnotherClientEndsTheDisplay()
    {
        RandrDisplay platform(QDBusConnection::systemBus());
        VirtualDisplayService service(platform);
        QVERIFY(!service.createDisplay({1920, 1080, 60.0, false}, false));
        LogReader log;

        runXrandr({"--delmonitor", monitorName});

        QTRY_VERIFY_WITH_TIMEOUT(!service.isDisplayCreated(),
                                 2 * RandrDisplay::presenceCheckIntervalMs + 2000);
        QCOMPARE(service.displayID(), 0u);
        QCOMPARE(log.lines(), QStringList{"[INFO] Virtual display terminated by system"});
        QCOMPARE(xrandrFramebuffer(), QStringLiteral("1920x1080"));
        QVERIFY(waitForInhibitorCount(0));
    }

    void leftoverMonitorIsRemovedAtStart()
    {
        runXrandr({"--fb", "3840x1080"});
        runXrandr({"--setmonitor", monitorName, "1920/600x1080/340+1920+0", "none"});
        QCOMPARE(xrandrMonitors().size(), 2);
        LogReader log;

        RandrDisplay platform(QDBusConnection::systemBus());

        QCOMPARE(xrandrMonitors(), QStringList{bareScreenMonitor});
        QCOMPARE(xrandrFramebuffer(), QStringLiteral("1920x1080"));
        QCOMPARE(log.lines(), QStringList{"[INFO] Removed virtual display left over from an earlier run"});

        RandrDisplay second(QDBusConnection::systemBus());
        QCOMPARE(log.lines().size(), 1);
    }

    void waylandSessionHasNoBackend()
    {
        qputenv("XDG_SESSION_TYPE", "wayland");
        RandrDisplay platform(QDBusConnection::systemBus());
        VirtualDisplayService service(platform);

        QVERIFY(!platform.isAvailable());
        QCOMPARE(service.unavailableReason(),
                 QString("no virtual display can be made on this Wayland desktop yet (GNOME Shell or the "
                         "evdi kernel module can make one)"));
        QCOMPARE(service.createDisplay({1920, 1080, 60.0, false}, false),
                 VirtualDisplayError::apiUnavailable);
        QCOMPARE(xrandrMonitors(), QStringList{bareScreenMonitor});
    }

private:
    std::unique_ptr<DBusMock> m_logind;
};

QTEST_GUILESS_MAIN(RandrDisplayTest)
#include "test_randr_display.moc"
