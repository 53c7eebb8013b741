// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "platform/powersource/LinuxPowerSource.h"
#include "services/PowerSourceService.h"

#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Generous: the machine may be busy with other tests.
constexpr int waitMs = 15000;

const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString displayDevicePath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");

std::unique_ptr<DBusMock> startUPower(bool onBattery)
{
    return DBusMock::startTemplate(
        "upower", "org.freedesktop.UPower",
        {QStringLiteral(R"({"OnBattery": %1})").arg(onBattery ? "true" : "false")});
}

// The display device as UPower shows one battery (type 2, discharging).
void setBattery(const DBusMock& upower, double percentage)
{
    upower.call(
        "org.freedesktop.DBus.Mock", "SetupDisplayDevice",
        {2u, 2u, percentage, 30.0, 50.0, 10.0, qlonglong(3600), qlonglong(0), true, QString("battery"), 1u});
}

void setMockProperty(const DBusMock& upower, const QString& path, const QString& interface,
                     const QString& name, const QVariant& value)
{
    upower.callAt(path, "org.freedesktop.DBus.Properties", "Set",
                  {interface, name, QVariant::fromValue(QDBusVariant(value))});
}

bool isState(const PowerSourceService& service, bool onBattery, std::optional<double> percentage)
{
    const PowerSourceState& state = service.powerSource();
    return state.isKnown && state.onBattery == onBattery && state.batteryPercentage == percentage;
}

// A sysfs tree with a discharging battery at 42 %; or, with no percentage, none at all.
class SysfsTree
{
public:
    explicit SysfsTree(std::optional<int> battery = std::nullopt)
    {
        if (!battery)
            return;
        write("class/power_supply/BAT0/type", "Battery\n");
        write("class/power_supply/BAT0/capacity", QByteArray::number(*battery) + '\n');
        write("class/power_supply/AC/type", "Mains\n");
        write("class/power_supply/AC/online", "0\n");
    }
    QString root() const { return m_dir.path(); }

private:
    void write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(m_dir.filePath(path)).path());
        QFile file(m_dir.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QTemporaryDir m_dir;
};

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
        const SysfsTree sysfs(12);
        LinuxPowerSource source(QDBusConnection::systemBus(), sysfs.root());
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
        const SysfsTree sysfs;
        {
            auto upower = startUPower(false);
            QVERIFY(upower);
            LinuxPowerSource source(QDBusConnection::systemBus(), sysfs.root());
            PowerSourceService service(source);
            service.start();
            QTRY_VERIFY_WITH_TIMEOUT(service.powerSource().isKnown, waitMs);
            QVERIFY(isState(service, false, std::nullopt));
        }
        LinuxPowerSource source(QDBusConnection::systemBus(), sysfs.root());
        PowerSourceService service(source);
        LogReader log;
        service.start();
        QTRY_VERIFY_WITH_TIMEOUT(service.powerSource().isKnown, waitMs);
        QVERIFY(isState(service, false, std::nullopt));
        QVERIFY(!log.lines().join('\n').contains("[ERROR]"));
    }

    // Where UPower is absent the kernel's power supplies stand in, for the power conditions
    // and the system monitor alike (its snapshot); a UPower that starts takes over, and its
    // going away hands back to sysfs.
    void upowerRestarts()
    {
        const SysfsTree sysfs(42);
        LinuxPowerSource source(QDBusConnection::systemBus(), sysfs.root());
        PowerSourceService service(source);
        service.start();
        QTRY_VERIFY_WITH_TIMEOUT(isState(service, true, 42.0), waitMs);
        QCOMPARE(source.snapshot()->get(), service.powerSource());

        auto upower = startUPower(false);
        QVERIFY(upower);
        setBattery(*upower, 40.0);
        QTRY_VERIFY_WITH_TIMEOUT(isState(service, false, 40.0), waitMs);
        QCOMPARE(source.snapshot()->get(), service.powerSource());

        upower.reset();
        QTRY_VERIFY_WITH_TIMEOUT(isState(service, true, 42.0), waitMs);

        upower = startUPower(true);
        QVERIFY(upower);
        setBattery(*upower, 70.0);
        QTRY_VERIFY_WITH_TIMEOUT(isState(service, true, 70.0), waitMs);

        // Stopped: changes are no longer followed. A second source is the marker.
        service.stop();
        QSignalSpy published(&service, &PowerSourceService::powerSourcePublished);
        LinuxPowerSource markerSource(QDBusConnection::systemBus(), sysfs.root());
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
