// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeScreens.h"
#include "services/ScreenConnectedWatcher.h"

#include <QSignalSpy>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

using Screens = std::vector<ConnectedScreen>;
Q_DECLARE_METATYPE(Screens)

namespace {

const ConnectedScreen laptopPanel{"eDP-1", "eDP-1", "", 0x30e4, 0x0001};
const ConnectedScreen dell{"DP-2", "DP-2", "DELL U2720Q", 0x10ac, 0xa0c4};

} // namespace

class ScreenConnectedWatcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decidesWhichScreensCount_data()
    {
        QTest::addColumn<Screens>("screens");
        QTest::addColumn<QString>("ownDisplay");
        QTest::addColumn<QString>("label");
        QTest::newRow("the laptop's own panel alone") << Screens{laptopPanel} << ""
                                                      << "";
        for (const char* panel : {"LVDS-1", "DSI-1", "edp-1"})
            QTest::addRow("built-in %s", panel) << Screens{{panel, panel, "", 0, 0}} << ""
                                                << "";
        QTest::newRow("docked: named by its EDID") << Screens{laptopPanel, dell} << ""
                                                   << "DELL U2720Q is connected";
        QTest::newRow("no EDID: the session's name") << Screens{{"HDMI-1", "Living room", "", 0, 0}} << ""
                                                     << "Living room is connected";
        QTest::newRow("nothing but the connector") << Screens{{"HDMI-1", "", "", 0, 0}} << ""
                                                   << "HDMI-1 is connected";
        QTest::newRow("two of them") << Screens{dell, {"HDMI-1", "HDMI-1", "LG HDR 4K", 0, 0}} << ""
                                     << "DELL U2720Q and LG HDR 4K are connected";
        QTest::newRow("the same model twice is named once")
            << Screens{dell, {"DP-3", "DP-3", "DELL U2720Q", 0x10ac, 0xa0c4}} << ""
            << "DELL U2720Q is connected";
        QTest::newRow("our RandR monitor")
            << Screens{laptopPanel, {"", "Stayvane Virtual Display", "", 0, 0}} << ""
            << "";
        QTest::newRow("our EVDI connector, by its EDID identity")
            << Screens{{"DVI-I-1", "DVI-I-1", "Stayvane Virtu", 0xBEEF, 0xCAFE}} << ""
            << "";
        QTest::newRow("our desktop monitor, by the name it was given")
            << Screens{{"Meta-1", "Meta-1", "Virtual remote monitor", 0, 0}} << "Meta-1"
            << "";
        QTest::newRow("our KWin output, by the name KWin makes of ours")
            << Screens{laptopPanel, {"Virtual-Stayvane", "Virtual-Stayvane", "", 0, 0}} << ""
            << "";
        QTest::newRow("KWin's other virtual output counts")
            << Screens{{"Virtual-0", "Virtual-0", "", 0, 0}} << ""
            << "Virtual-0 is connected";
        QTest::newRow("the desktop's other virtual monitor counts")
            << Screens{{"Meta-0", "Meta-0", "", 0, 0}} << "Meta-1"
            << "Meta-0 is connected";
    }
    void decidesWhichScreensCount()
    {
        QFETCH(Screens, screens);
        QFETCH(QString, ownDisplay);
        QFETCH(QString, label);
        FakeScreens platform;
        platform.screens = screens;
        ScreenConnectedWatcher watcher(platform);
        watcher.setOwnDisplayName(ownDisplay);
        watcher.setEnabled(true);
        QCOMPARE(watcher.holdingLabel(), label);
        QCOMPARE(watcher.isHolding(), !label.isEmpty());
    }

    void followsScreensComingAndGoingOnlyWhileEnabled()
    {
        FakeScreens platform;
        platform.screens = {laptopPanel};
        ScreenConnectedWatcher watcher(platform);
        QSignalSpy changed(&watcher, &KeepAwakeTrigger::holdingChanged);
        platform.connect({laptopPanel, dell});
        QVERIFY(!platform.handler);
        QVERIFY(!watcher.isHolding());

        watcher.setEnabled(true);
        QVERIFY(watcher.isHolding());
        QCOMPARE(changed.count(), 1);
        platform.connect({laptopPanel, dell}); // a screen resized: no change
        QCOMPARE(changed.count(), 1);
        platform.connect({laptopPanel});
        QVERIFY(!watcher.isHolding());
        QCOMPARE(changed.count(), 2);

        platform.connect({laptopPanel, dell});
        watcher.setEnabled(false);
        QVERIFY(!platform.handler);
        QVERIFY(!watcher.isHolding());
        QCOMPARE(changed.count(), 4);
    }

    // Our own display gets its name after it appears on the screen list.
    void ourDisplayNamedLaterStopsCounting()
    {
        FakeScreens platform;
        platform.screens = {laptopPanel, {"Meta-1", "Meta-1", "", 0, 0}};
        ScreenConnectedWatcher watcher(platform);
        watcher.setEnabled(true);
        QVERIFY(watcher.isHolding());
        watcher.setOwnDisplayName(QStringLiteral("Meta-1"));
        QVERIFY(!watcher.isHolding());
        watcher.setOwnDisplayName(QString());
        QVERIFY(watcher.isHolding());
    }

    // Watched for a guard the screens are known without the row holding; switching the row
    // on then holds at once, with no new report, and switching it off keeps the guard's watch.
    void guardWatchesWithoutHolding()
    {
        FakeScreens screens;
        screens.screens = {laptopPanel, dell};
        ScreenConnectedWatcher watcher(screens);
        QSignalSpy holding(&watcher, &KeepAwakeTrigger::holdingChanged);
        QSignalSpy known(&watcher, &ScreenConnectedWatcher::externalScreensChanged);
        QCOMPARE(watcher.externalScreenConnected(), std::nullopt);

        watcher.setWatchedForGuard(true);
        QCOMPARE(watcher.externalScreenConnected(), std::optional(true));
        QCOMPARE(known.count(), 1);
        QVERIFY(!watcher.isHolding());
        QCOMPARE(holding.count(), 0);

        watcher.setEnabled(true);
        QCOMPARE(holding.count(), 1);
        QCOMPARE(watcher.holdingLabel(), "DELL U2720Q is connected");
        watcher.setEnabled(false);
        QCOMPARE(holding.count(), 2);
        QVERIFY(screens.handler);
        screens.connect({laptopPanel});
        QCOMPARE(watcher.externalScreenConnected(), std::optional(false));
        QCOMPARE(holding.count(), 2);

        watcher.setWatchedForGuard(false);
        QVERIFY(!screens.handler);
        QCOMPARE(watcher.externalScreenConnected(), std::nullopt);
        QCOMPARE(known.count(), 3);
    }
};

QTEST_GUILESS_MAIN(ScreenConnectedWatcherTest)
#include "test_screen_connected_watcher.moc"
