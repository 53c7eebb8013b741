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

    void savedValuesComeBackAndOtherKeysStay()
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"showInDock":true})");
        file.close();
        JsonSettingsStore store(path());
        const PowerConditionSettings saved{true, true, 15};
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
