// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "platform/powersource/LinuxPowerSource.h"
#include "services/PowerSourceService.h"

#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Generous: the machine may be busy with other tests.
constexpr int waitMs = 15000;

// The manager object carries OnBattery, while Percentage and IsPresent sit on the display device,
// so the tests change two objects of the same mock.
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString displayDevicePath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");

// Starts the mock with one JSON parameter, for example {"OnBattery": true}. The result is null if
// the mock does not come up, so each caller checks it first. The mock registers on the session bus
// while the tests hand systemBus() to the source, so both have to lead to the same bus.
std::unique_ptr<DBusMock> startUPower(bool onBattery)
{
    return DBusMock::startTemplate(
        "upower", "org.freedesktop.UPower",
        {QStringLiteral(R"({"OnBattery": %1})").arg(onBattery ? "true" : "false")});
}

// The display device as UPower shows one battery (type 2, discharging).
void setBattery(const DBusMock& upower, double percentage)
{
    // The C++ types choose the D-Bus types: 2u travels as a 32-bit unsigned, 30.0 as a double and
    // qlonglong(0) as a 64-bit integer. The true says that the battery is present; without it
    // there would be no percentage to follow.
    upower.call(
        "org.freedesktop.DBus.Mock", "SetupDisplayDevice",
        {2u, 2u, percentage, 30.0, 50.0, 10.0, qlonglong(3600), qlonglong(0), true, QString("battery"), 1u});
}

void setMockProperty(const DBusMock& upower, const QString& path, const QString& interface,
                     const QString& name, const QVariant& value)
{
    // Set takes its value as a D-Bus variant. Without the QDBusVariant wrapper a double would be
    // sent as a bare d, and the call would not have the signature ssv.
    upower.callAt(path, "org.freedesktop.DBus.Properties", "Set",
                  {interface, name, QVariant::fromValue(QDBusVariant(value))});
}

// A state that has not been read yet never matches, whatever its other fields hold. The percentage
// is compared exactly, and nullopt matches only a missing one, not 0.
bool isState(const PowerSourceService& service, bool onBattery, std::optional<double> percentage)
{
    const PowerSourceState& state = service.powerSource();
    return state.isKnown && state.onBattery == onBattery && state.batteryPercentage == percentage;
}

} // namespace

class LinuxPowerSourceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void batteryIsFollowed()
    {
        auto upower = startUPower(true);
        QVERIFY(upower);
        setBattery(*upower, 54.0);
        LinuxPowerSource source(QDBusConnection::systemBus());
        PowerSourceService service(source);
        LogReader log;

        service.start();
        QTRY_VERIFY_WITH_TIMEOUT(isState(service, true, 54.0), waitMs);
        // The first reading is no news; a change of source is.
        QVERIFY(!log.lines().join('\n').contains("[INFO]"));

        setMockProperty(*upower, displayDevicePath, deviceInterface, "Percentage", 19.5);
        QTRY_VERIFY_WITH_TIMEOUT(isState(service, true, 19.5), waitMs);
        setMockProperty(*upower, upowerPath, "org.freedesktop.UPower", "OnBattery", false);
        QTRY_VERIFY_WITH_TIMEOUT(isState(service, false, 19.5), waitMs);
        QCOMPARE(log.lines().last(), "[INFO] Power source: mains power (battery at 20 %)");

        // A value of another type is refused and changes nothing; the next good one is
        // the marker that the bad one has been seen.
        log.reset();
        setMockProperty(*upower, displayDevicePath, deviceInterface, "Percentage", QString("full"));
        setMockProperty(*upower, displayDevicePath, deviceInterface, "Percentage", 80.0);
        QTRY_VERIFY_WITH_TIMEOUT(isState(service, false, 80.0), waitMs);
        QCOMPARE(log.lines(),
                 QStringList{"[ERROR] Power source refused: org.freedesktop.UPower Percentage has "
                             "the wrong type (expected d, got s)"});

        // The battery is taken out.
        setMockProperty(*upower, displayDevicePath, deviceInterface, "IsPresent", false);
        QTRY_VERIFY_WITH_TIMEOUT(isState(service, false, std::nullopt), waitMs);
    }

    void withoutBatteryOrUPower()
    {
        {
            auto upower = startUPower(false);
            QVERIFY(upower);
            LinuxPowerSource source(QDBusConnection::systemBus());
            PowerSourceService service(source);
            service.start();
            QTRY_VERIFY_WITH_TIMEOUT(service.powerSource().isKnown, waitMs);
            QVERIFY(isState(service, false, std::nullopt));
        }
        LinuxPowerSource source(QDBusConnection::systemBus());
        PowerSourceService service(source);
        LogReader log;
        service.start();
        QTRY_VERIFY_WITH_TIMEOUT(service.powerSource().isKnown, waitMs);
        QVERIFY(isState(service, false, std::nullopt));
        QVERIFY(!log.lines().join('\n').contains("[ERROR]"));
    }

    // UPower going away leaves no battery; a UPower that starts is read.
    void upowerRestarts()
    {
        auto upower = startUPower(true);
        QVERIFY(upower);
        setBattery(*upower, 40.0);
        LinuxPowerSource source(QDBusConnection::systemBus());
        PowerSourceService service(source);
        service.start();
        QTRY_VERIFY_WITH_TIMEOUT(isState(service, true, 40.0), waitMs);

        upower.reset();
        QTRY_VERIFY_WITH_TIMEOUT(isState(service, false, std::nullopt), waitMs);

        upower = startUPower(true);
        QVERIFY(upower);
        setBattery(*upower, 70.0);
        QTRY_VERIFY_WITH_TIMEOUT(isState(service, true, 70.0), waitMs);

        // Stopped: changes are no longer followed. A second source is the marker.
        service.stop();
        QSignalSpy published(&service, &PowerSourceService::powerSourcePublished);
        LinuxPowerSource markerSource(QDBusConnection::systemBus());
        PowerSourceService marker(markerSource);
        marker.start();
        QTRY_VERIFY_WITH_TIMEOUT(isState(marker, true, 70.0), waitMs);
        setMockProperty(*upower, upowerPath, "org.freedesktop.UPower", "OnBattery", false);
        QTRY_VERIFY_WITH_TIMEOUT(isState(marker, false, 70.0), waitMs);
        QCOMPARE(published.size(), 0);
        QVERIFY(isState(service, true, 70.0));
    }
};

QTEST_GUILESS_MAIN(LinuxPowerSourceTest)
#include "test_linux_power_source.moc"
