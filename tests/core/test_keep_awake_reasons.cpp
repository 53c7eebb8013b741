// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/KeepAwakeReasons.h"

#include <QSignalSpy>
#include <QTest>

using namespace stayvane;

// Each step of a row changes the reasons; the row ends with what they decide.
class KeepAwakeReasonsTest : public QObject
{
    Q_OBJECT

    static void apply(KeepAwakeReasons& reasons, const QString& step, quint64& lastHold)
    {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString& verb = words.first();
        if (step == "user on")
            reasons.setUserActive(true);
        else if (step == "user off")
            reasons.userTurnsOff();
        else if (step == "user ends")
            reasons.setUserActive(false);
        else if (verb == "enable")
            reasons.setTriggerEnabled(Trigger::media, true);
        else if (verb == "disable")
            reasons.setTriggerEnabled(Trigger::media, false);
        else if (step == "plays")
            reasons.setTriggerHolding(Trigger::media, true, QStringLiteral("Firefox is playing"));
        else if (step == "stops")
            reasons.setTriggerHolding(Trigger::media, false, QString());
        else if (step == "lid closes")
            reasons.setTriggerHolding(Trigger::lid, true, QStringLiteral("The lid is closed"));
        else if (step == "hold")
            lastHold = reasons.addHold(QStringLiteral("make is running"));
        else if (step == "release")
            reasons.removeHold(lastHold);
        else if (step == "mains")
            reasons.setPowerState({false, 80.0});
        else if (step == "battery power without a battery")
            reasons.setPowerState({true, std::nullopt});
        else if (verb == "battery")
            reasons.setPowerState({true, words.at(1).toDouble()});
        else if (step == "only on mains")
            reasons.setPowerConditions(true, reasons.stopBelowPercent());
        else if (verb == "limit")
            reasons.setPowerConditions(reasons.onlyOnMains(), words.at(1).toInt());
        else if (step == "guards")
            reasons.setGuards(true, 95);
        else if (verb == "heat")
            reasons.setGuards(true, words.at(2).toInt());
        else if (step == "lid closed" || step == "lid opened")
            reasons.setLidClosed(step == "lid closed");
        else if (step == "no screen" || step == "screen")
            reasons.setExternalScreen(step == "screen");
        else if (step == "time up")
            reasons.setBagTimeUp();
        else if (step == "temperature unknown")
            reasons.setProcessorTemperature(std::nullopt);
        else if (verb == "temperature")
            reasons.setProcessorTemperature(words.at(1).toDouble());
        else
            QFAIL(qPrintable("unknown step " + step));
    }

private Q_SLOTS:
    void decides_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("userActive");

        const QString idle = QStringLiteral("Idle");
        const QString playing = QStringLiteral("Active — Firefox is playing");
        QTest::newRow("nothing") << QStringList{} << idle << false;
        QTest::newRow("user on") << QStringList{"user on"} << "Active" << true;
        QTest::newRow("user on, off") << QStringList{"user on", "user off"} << idle << false;
        QTest::newRow("trigger switched off does not count") << QStringList{"plays"} << idle << false;
        QTest::newRow("trigger holds") << QStringList{"enable", "plays"} << playing << false;
        QTest::newRow("trigger ends") << QStringList{"enable", "plays", "stops"} << idle << false;
        QTest::newRow("trigger disabled while holding")
            << QStringList{"enable", "plays", "disable"} << idle << false;
        QTest::newRow("trigger ending keeps the user's activation")
            << QStringList{"user on", "enable", "plays", "stops"} << "Active" << true;
        QTest::newRow("user and trigger") << QStringList{"user on", "enable", "plays"} << playing << true;
        QTest::newRow("user off pauses the holding trigger")
            << QStringList{"enable", "plays", "user off"} << idle << false;
        QTest::newRow("a paused trigger counts again after it ended once")
            << QStringList{"enable", "plays", "user off", "stops", "plays"} << playing << false;
        QTest::newRow("a paused trigger stays paused while it holds")
            << QStringList{"enable", "plays", "user off", "plays"} << idle << false;
        QTest::newRow("re-enabling ends the pause")
            << QStringList{"enable", "plays", "user off", "disable", "enable"} << playing << false;
        QTest::newRow("the user's timer ending leaves the trigger")
            << QStringList{"enable", "plays", "user on", "user ends"} << playing << false;
        QTest::newRow("a trigger not holding at user off is not paused")
            << QStringList{"enable", "user on", "user off", "plays"} << playing << false;
        QTest::newRow("hold") << QStringList{"hold"} << "Active — make is running" << false;
        QTest::newRow("hold released") << QStringList{"hold", "release"} << idle << false;
        QTest::newRow("hold paused by the user") << QStringList{"hold", "user off"} << idle << false;
        QTest::newRow("holds are named first") << QStringList{"enable", "plays", "hold"}
                                               << "Active — make is running, Firefox is playing" << false;
        QTest::newRow("on battery, no conditions")
            << QStringList{"enable", "plays", "battery 50"} << playing << false;
        QTest::newRow("only on mains suspends the trigger on battery")
            << QStringList{"only on mains", "enable", "plays", "battery 50"} << idle << false;
        QTest::newRow("only on mains: back on mains")
            << QStringList{"only on mains", "enable", "plays", "battery 50", "mains"} << playing << false;
        QTest::newRow("only on mains keeps the user's activation and holds")
            << QStringList{"only on mains", "battery 50", "user on", "hold"} << "Active — make is running"
            << true;
        QTest::newRow("below the limit stops the user's activation")
            << QStringList{"limit 20", "user on", "battery 30", "battery 19"} << idle << false;
        QTest::newRow("below the limit pauses holds")
            << QStringList{"limit 20", "hold", "battery 19", "mains"} << idle << false;
        QTest::newRow("below the limit suspends triggers until charged")
            << QStringList{"limit 20", "enable", "plays", "battery 10"} << idle << false;
        QTest::newRow("charged above the limit: the trigger counts again")
            << QStringList{"limit 20", "enable", "plays", "battery 10", "mains"} << playing << false;
        QTest::newRow("the user may activate again below the limit")
            << QStringList{"limit 20", "user on", "battery 10", "user on"} << "Active" << true;
        QTest::newRow("setting the limit above the charge stops the user")
            << QStringList{"user on", "battery 30", "limit 40"} << idle << false;
        QTest::newRow("on mains the limit does nothing")
            << QStringList{"limit 20", "user on", "mains"} << "Active" << true;
        QTest::newRow("a UPS on battery power holds nothing back")
            << QStringList{"only on mains", "limit 20", "enable",
                           "plays",         "user on",  "battery power without a battery"}
            << playing << true;
        QTest::newRow("in a bag once the time is up: the user's activation ends")
            << QStringList{"guards", "user on", "battery 80", "lid closed", "no screen", "time up"} << idle
            << false;
        QTest::newRow("in a bag before the time is up")
            << QStringList{"guards", "user on", "battery 80", "lid closed", "no screen"} << "Active" << true;
        QTest::newRow("screens not looked at yet: no bag")
            << QStringList{"guards", "user on", "battery 80", "lid closed", "time up"} << "Active" << true;
        QTest::newRow("an external screen: no bag")
            << QStringList{"guards", "user on", "battery 80", "lid closed", "screen", "time up"} << "Active"
            << true;
        QTest::newRow("on mains: no bag")
            << QStringList{"guards", "user on", "mains", "lid closed", "no screen", "time up"} << "Active"
            << true;
        QTest::newRow("the lid guard off")
            << QStringList{"user on", "battery 80", "lid closed", "no screen", "time up"} << "Active" << true;
        QTest::newRow("in a bag the triggers are suspended")
            << QStringList{"guards", "enable", "plays", "battery 80", "lid closed", "no screen", "time up"}
            << idle << false;
        QTest::newRow("opening the lid brings the triggers back")
            << QStringList{"guards",     "enable",    "plays",   "battery 80",
                           "lid closed", "no screen", "time up", "lid opened"}
            << playing << false;
        QTest::newRow("leaving the bag forgets the time")
            << QStringList{"guards",    "enable",  "plays",  "battery 80", "lid closed",
                           "no screen", "time up", "screen", "no screen"}
            << playing << false;
        QTest::newRow("the user may activate again in the bag")
            << QStringList{"guards", "battery 80", "lid closed", "no screen", "time up", "user on"}
            << "Active" << true;
        QTest::newRow("a hold stopped in the bag stays paused")
            << QStringList{"guards", "hold", "battery 80", "lid closed", "no screen", "time up", "lid opened"}
            << idle << false;
        QTest::newRow("hotter than the limit ends the user's activation")
            << QStringList{"guards", "user on", "temperature 95.5"} << idle << false;
        QTest::newRow("at the limit is not too hot")
            << QStringList{"guards", "user on", "temperature 95"} << "Active" << true;
        QTest::newRow("too hot suspends the triggers")
            << QStringList{"guards", "enable", "plays", "temperature 97"} << idle << false;
        QTest::newRow("cool again: the triggers come back")
            << QStringList{"guards", "enable", "plays", "temperature 97", "temperature 90"} << playing
            << false;
        QTest::newRow("just below the limit is not cool yet")
            << QStringList{"guards", "enable", "plays", "temperature 97", "temperature 91"} << idle << false;
        QTest::newRow("cool again: the user's activation stays ended")
            << QStringList{"guards", "user on", "temperature 97", "temperature 60"} << idle << false;
        QTest::newRow("a limit raised above the temperature lets the triggers back")
            << QStringList{"guards", "enable", "plays", "temperature 97", "heat limit 100"} << playing
            << false;
        QTest::newRow("a temperature no longer read is not too hot")
            << QStringList{"guards", "enable", "plays", "temperature 97", "temperature unknown"} << playing
            << false;
        QTest::newRow("the heat guard off")
            << QStringList{"guards", "heat limit 0", "enable", "plays", "temperature 120"} << playing
            << false;
        QTest::newRow("lid and media named in order")
            << QStringList{"enable", "plays", "lid closes"} << playing << false;
    }

    void decides()
    {
        QFETCH(QStringList, steps);
        KeepAwakeReasons reasons;
        reasons.setTriggerEnabled(Trigger::lid, false);
        quint64 lastHold = 0;
        for (const QString& step : steps)
            apply(reasons, step, lastHold);
        QTEST(reasons.summary(), "summary");
        QTEST(reasons.isUserActive(), "userActive");
        QCOMPARE(reasons.isActive(), reasons.summary() != QLatin1String("Idle"));
        // Only the user's activation and their holds are announced; triggers alone are quiet.
        QCOMPARE(reasons.isUsersOwn(),
                 reasons.isUserActive() || reasons.summary().contains(QLatin1String("make is running")));
    }

    // One notice per crossing of the limit, and only when something was stopped.
    void batteryStopIsAnnouncedOnce()
    {
        KeepAwakeReasons reasons;
        QSignalSpy stopped(&reasons, &KeepAwakeReasons::userActivationStoppedByBattery);
        reasons.setPowerConditions(false, 20);
        reasons.setPowerState({true, 15.0}); // nothing running
        QCOMPARE(stopped.count(), 0);
        reasons.setUserActive(true);
        // The charge was already below 20, so going from 15 to 14 is no new crossing.
        reasons.setPowerState({true, 14.0}); // still below: the user's new activation stays
        QCOMPARE(stopped.count(), 0);
        // Mains power ends the low state. The drop to 19 that follows is a new crossing, this time
        // with an activation to stop.
        reasons.setPowerState({false, 30.0});
        reasons.setPowerState({true, 19.0});
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!reasons.isUserActive());
    }

    // A guard tells once that it let go, only of keep-awake that was on, whatever kept it.
    void guardsTellWhatTheyLetGo()
    {
        KeepAwakeReasons reasons;
        QSignalSpy letGo(&reasons, &KeepAwakeReasons::guardLetGo);
        reasons.setGuards(true, 95);
        reasons.setProcessorTemperature(99); // nothing on
        reasons.setProcessorTemperature(50);
        QCOMPARE(letGo.count(), 0);

        reasons.setTriggerEnabled(Trigger::media, true);
        reasons.setTriggerHolding(Trigger::media, true, QStringLiteral("Firefox is playing"));
        reasons.setProcessorTemperature(99);
        reasons.setProcessorTemperature(98);
        QCOMPARE(letGo.count(), 1);
        QCOMPARE(letGo.takeFirst().first().value<Guard>(), Guard::heat);

        reasons.setProcessorTemperature(50);
        reasons.setUserActive(true);
        reasons.setPowerState({true, 70.0});
        reasons.setLidClosed(true);
        reasons.setExternalScreen(false);
        QCOMPARE(letGo.count(), 0);
        reasons.setBagTimeUp();
        reasons.setBagTimeUp();
        QCOMPARE(letGo.count(), 1);
        QCOMPARE(letGo.takeFirst().first().value<Guard>(), Guard::lidClosedOnBattery);
        QVERIFY(!reasons.isActive());
    }

    // What the guards need to look at: the screens only with the lid closed on battery, the
    // temperature only while something keeps awake or waits for the processor to cool.
    void guardsLookOnlyWhenTheyMatter()
    {
        KeepAwakeReasons reasons;
        reasons.setGuards(true, 95);
        reasons.setLidClosed(true);
        QVERIFY(!reasons.needsScreens());
        reasons.setPowerState({true, 70.0});
        QVERIFY(reasons.needsScreens());
        reasons.setGuards(false, 95);
        QVERIFY(!reasons.needsScreens());

        QVERIFY(!reasons.needsTemperature());
        reasons.setTriggerEnabled(Trigger::media, true);
        reasons.setTriggerHolding(Trigger::media, true, QStringLiteral("Firefox is playing"));
        QVERIFY(reasons.needsTemperature());
        reasons.setProcessorTemperature(99);
        QVERIFY(!reasons.isActive());
        QVERIFY(reasons.needsTemperature()); // to see it cool
        reasons.setTriggerHolding(Trigger::media, false, QString());
        QVERIFY(!reasons.needsTemperature());
        reasons.setGuards(false, 0);
        reasons.setUserActive(true);
        QVERIFY(!reasons.needsTemperature());
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(KeepAwakeReasonsTest)
#include "test_keep_awake_reasons.moc"
