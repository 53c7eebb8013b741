// SPDX-License-Identifier: GPL-3.0-or-later
#include "Xrandr.h"
#include "platform/display/Edid.h"
#include "platform/screens/RandrScreens.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ErrorTrap.h"

#include <QtTest>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const QString dock = QStringLiteral("DELL U2720Q");

// What the session lists, as "monitor/connector/EDID name" lines in the order of their names.
QStringList describe(const std::vector<ConnectedScreen>& screens)
{
    QStringList lines;
    for (const ConnectedScreen& screen : screens)
        lines << screen.monitorName + QLatin1Char('/') + screen.connector + QLatin1Char('/') +
                     screen.edidName;
    return lines;
}

// Sets the output's EDID as a driver does when a monitor is plugged in; empty removes it.
void setEdid(const QByteArray& edid)
{
    auto x11 = X11Connection::open();
    Display* display = x11->display();
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    const RROutput output = resources->outputs[0];
    XRRFreeScreenResources(resources);
    const Atom edidAtom = XInternAtom(display, RR_PROPERTY_RANDR_EDID, False);
    X11ErrorTrap noSuchProperty(display);
    if (edid.isEmpty())
        XRRDeleteOutputProperty(display, output, edidAtom);
    else
        XRRChangeOutputProperty(display, output, edidAtom, XA_INTEGER, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(edid.constData()), int(edid.size()));
    noSuchProperty.sync();
}

} // namespace

class RandrScreensTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QCOMPARE(xrandrMonitors(), QStringList{bareScreenMonitor}); }

    void cleanup()
    {
        runXrandr({"--delmonitor", dock});
        runXrandr({"--fb", "1920x1080"});
        setEdid({});
    }

    // A monitor appears with the screen growing to take it, and goes with it shrinking.
    void followsMonitorsComingAndGoing()
    {
        RandrScreens screens;
        QStringList seen;
        screens.start([&](const std::vector<ConnectedScreen>& now) { seen = describe(now); });
        QCOMPARE(seen, QStringList{"screen/screen/"});

        runXrandr({"--setmonitor", dock, "1920/600x1080/340+1920+0", "none"});
        runXrandr({"--fb", "3840x1080"});
        QTRY_COMPARE(seen, (QStringList{dock + "//", "screen/screen/"}));

        runXrandr({"--delmonitor", dock});
        runXrandr({"--fb", "1920x1080"});
        QTRY_COMPARE(seen, QStringList{"screen/screen/"});

        // Started again, it reads what changed while it was stopped.
        screens.stop();
        runXrandr({"--setmonitor", dock, "1920/600x1080/340+1920+0", "none"});
        runXrandr({"--fb", "3840x1080"});
        screens.start([&](const std::vector<ConnectedScreen>& now) { seen = describe(now); });
        QCOMPARE(seen, (QStringList{dock + "//", "screen/screen/"}));
    }

    // The output's EDID names the monitor plugged into it, also when it changes later.
    void namesTheMonitorByItsEdid()
    {
        RandrScreens screens;
        std::vector<ConnectedScreen> seen;
        screens.start([&](const std::vector<ConnectedScreen>& now) { seen = now; });
        QCOMPARE(seen.size(), 1u);
        QVERIFY(seen.front().edidName.isEmpty());

        setEdid(buildEdid({dock, 0x10ac, 0xa0c4, 1, 600, 340}, *reducedBlankingTiming(1920, 1080, 60.0)));
        QTRY_COMPARE(seen.size() == 1 ? seen.front().edidName : QString(), dock);
        QCOMPARE(seen.front().connector, QStringLiteral("screen"));
        QCOMPARE(seen.front().vendorID, 0x10ac);
        QCOMPARE(seen.front().productID, 0xa0c4);
    }
};

QTEST_GUILESS_MAIN(RandrScreensTest)
#include "test_randr_screens.moc"
