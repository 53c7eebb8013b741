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
        reasons.setPowerState({true, 14.0}); // still below: the user's new activation stays
        QCOMPARE(stopped.count(), 0);
        reasons.setPowerState({false, 30.0});
        reasons.setPowerState({true, 19.0});
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!reasons.isUserActive());
    }
};

QTEST_GUILESS_MAIN(KeepAwakeReasonsTest)
#include "test_keep_awake_reasons.moc"
