// SPDX-License-Identifier: GPL-3.0-or-later
// What PowerDevil's profiles say when written by hand or by another Plasma version.
#include "platform/inhibitors/PowerDevilSleepSettings.h"

#include <QTest>

using namespace stayvane;

class PowerDevilSleepSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("said"); // "key=value"
        QTest::newRow("no action groups")
            << QByteArray("[AC]\nicon=ac\n[AC][HandleButtonEvents]\nlidAction=1\n") << QStringList();
        QTest::newRow("no suspend type is suspend; no idle time says no time")
            << QByteArray("[AC][SuspendSession]\n") << QStringList{"[AC][SuspendSession]=suspend"};
        QTest::newRow("KConfig's markers, spaces and comments")
            << QByteArray("# made by hand\n[Battery][$i][DimDisplay]\n idleTime[$e] = 45000 \n")
            << QStringList{"[Battery][DimDisplay]=dim after 45 s"};
        QTest::newRow("unknown suspend type and unusable idle time")
            << QByteArray("[LowBattery][SuspendSession]\nsuspendType=\x1b[31m\nidleTime=soon\n")
            << QStringList{"[LowBattery][SuspendSession]=action [31m"};
        QTest::newRow("a profile we do not know is not read")
            << QByteArray("[Performance][SuspendSession]\nidleTime=1000\n") << QStringList();
    }
    void profiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, said);
        QStringList lines;
        for (const SleepSetting& setting : powerDevilSleepSettings(text)) {
            QCOMPARE(setting.source, QStringLiteral("KDE"));
            lines << setting.key + QLatin1Char('=') + setting.value;
        }
        QCOMPARE(lines, said);
    }
};

QTEST_GUILESS_MAIN(PowerDevilSleepSettingsTest)
#include "test_powerdevil_sleep_settings.moc"
