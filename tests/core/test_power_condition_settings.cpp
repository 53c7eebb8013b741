// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppSettings.h"
#include "platform/settings/JsonSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;

class PowerConditionSettingsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath("settings.json"); }

private Q_SLOTS:
    void init() { QFile::remove(path()); }

    void readsStoredValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("onlyOnMains");
        QTest::addColumn<bool>("stopOnLow");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("stopBelow");

        QTest::newRow("defaults: both off, 20 %") << QByteArray("{}") << false << false << 20 << 0;
        QTest::newRow("stored") << QByteArray(R"({"onlyOnMainsPower":true,"stopOnLowBattery":true,)"
                                              R"("lowBatteryPercent":35})")
                                << true << true << 35 << 35;
        QTest::newRow("percentage kept while the limit is off")
            << QByteArray(R"({"lowBatteryPercent":50})") << false << false << 50 << 0;
        QTest::newRow("percentage as text converts")
            << QByteArray(R"({"stopOnLowBattery":true,"lowBatteryPercent":"10"})") << false << true << 10
            << 10;
        QTest::newRow("percentage out of range gives the default")
            << QByteArray(R"({"stopOnLowBattery":true,"lowBatteryPercent":100})") << false << true << 20
            << 20;
        QTest::newRow("zero percentage gives the default")
            << QByteArray(R"({"stopOnLowBattery":true,"lowBatteryPercent":0})") << false << true << 20 << 20;
        QTest::newRow("wrong types give the defaults")
            << QByteArray(R"({"onlyOnMainsPower":"yes","stopOnLowBattery":[],"lowBatteryPercent":{}})")
            << false << false << 20 << 0;
    }
    void readsStoredValues()
    {
        QFETCH(QByteArray, json);
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        JsonSettingsStore store(path());
        const PowerConditionSettings settings = AppSettings::load(store).powerConditions();
        QTEST(settings.onlyOnMainsPower, "onlyOnMains");
        QTEST(settings.stopOnLowBattery, "stopOnLow");
        QTEST(settings.lowBatteryPercent, "percent");
        QTEST(settings.stopBelowPercent(), "stopBelow");
    }

    // Both guards are on unless the file says otherwise; 0 minutes is a stored choice (at
    // once), not an unusable value.
    void readsGuards_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("lidGuard");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("stopAbove");

        QTest::newRow("defaults: both on, 15 minutes, 95 °C") << QByteArray("{}") << true << 15 << 95;
        QTest::newRow("stored") << QByteArray(R"({"stopWhenLidClosedOnBattery":false,)"
                                              R"("lidClosedOnBatteryMinutes":0,"stopWhenHot":false,)"
                                              R"("hotProcessorCelsius":70})")
                                << false << 0 << 0;
        QTest::newRow("at once and the top of both ranges")
            << QByteArray(R"({"lidClosedOnBatteryMinutes":0,"hotProcessorCelsius":105})") << true << 0 << 105;
        QTest::newRow("out of range gives the defaults")
            << QByteArray(R"({"lidClosedOnBatteryMinutes":121,"hotProcessorCelsius":69})") << true << 15
            << 95;
        QTest::newRow("negative minutes and too hot a limit")
            << QByteArray(R"({"lidClosedOnBatteryMinutes":-1,"hotProcessorCelsius":106})") << true << 15
            << 95;
    }
    void readsGuards()
    {
        QFETCH(QByteArray, json);
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        JsonSettingsStore store(path());
        const PowerConditionSettings settings = AppSettings::load(store).powerConditions();
        QTEST(settings.stopWhenLidClosedOnBattery, "lidGuard");
        QTEST(settings.lidClosedOnBatteryMinutes, "minutes");
        QTEST(settings.stopAboveCelsius(), "stopAbove");
    }

    void savedValuesComeBackAndOtherKeysStay()
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"showInDock":true})");
        file.close();
        JsonSettingsStore store(path());
        const PowerConditionSettings saved{true, true, 15, false, 0, true, 80};
        AppSettings settings = AppSettings::load(store);
        settings.setPowerConditions(saved);
        settings.save(store);

        JsonSettingsStore reread(path());
        QCOMPARE(AppSettings::load(reread).powerConditions(), saved);
        QVERIFY(reread.boolForKey("showInDock").value_or(false));
    }
};

QTEST_GUILESS_MAIN(PowerConditionSettingsTest)
#include "test_power_condition_settings.moc"
