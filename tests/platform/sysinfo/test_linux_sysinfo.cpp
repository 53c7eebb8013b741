// SPDX-License-Identifier: GPL-3.0-or-later
#include "Xrandr.h"
#include "platform/powersource/LinuxPowerSource.h"
#include "platform/powersource/SysfsPowerSupplies.h"
#include "platform/sysinfo/LinuxSysInfo.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

using namespace stayvane;

namespace {

const QString fixtures = QStringLiteral(SYSINFO_FIXTURES);

LinuxSysInfo::Roots fixtureRoots(const QString& name)
{
    const std::string base = (fixtures + QLatin1Char('/') + name).toStdString();
    return {base + "/proc", base + "/sys", base};
}

// A scratch tree with the files a test writes; everything else is missing.
class Tree
{
public:
    LinuxSysInfo::Roots roots() const
    {
        const std::string base = m_dir.path().toStdString();
        return {base + "/proc", base + "/sys", base};
    }
    void write(const QString& relativePath, const QByteArray& content)
    {
        const QString path = m_dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void remove(const QString& relativePath) { QDir(m_dir.filePath(relativePath)).removeRecursively(); }

private:
    QTemporaryDir m_dir;
};

void addZone(Tree& tree, int zone, const QByteArray& temperature,
             const QList<std::pair<QByteArray, QByteArray>>& trips)
{
    const QString path = QStringLiteral("sys/class/thermal/thermal_zone%1/").arg(zone);
    if (!temperature.isNull())
        tree.write(path + QStringLiteral("temp"), temperature + '\n');
    for (int i = 0; i < trips.size(); ++i) {
        tree.write(path + QStringLiteral("trip_point_%1_type").arg(i), trips[i].first + '\n');
        tree.write(path + QStringLiteral("trip_point_%1_temp").arg(i), trips[i].second + '\n');
    }
}

} // namespace

class LinuxSysInfoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixtureTrees_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<double>("uptime");
        QTest::addColumn<int>("powerStatus");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<bool>("onACPower");
        QTest::addColumn<int>("thermal");
        QTest::addColumn<QList<quint64>>("cpu"); // user, system, idle, nice
        QTest::addColumn<quint64>("memoryTotal");
        QTest::addColumn<quint64>("memoryUsed");
        QTest::addColumn<quint64>("diskRead");
        QTest::addColumn<quint64>("diskWritten");

        // Partitions (nvme0n1p1, sda1), loop0 and dm-0 are left out of the disk totals;
        // the wifi zone's and the package zone's unset trip points never count.
        QTest::newRow("laptop on mains, full")
            << "laptop-on-mains" << 93784.70 << 0 << 100 << true << 0
            << QList<quint64>{4705, 584 + 23, 3699 + 23, 356} << 16318480ull * 1024
            << (16318480ull - 8159240ull) * 1024 << (9000000ull + 80000 + 24) * 512
            << (5000000ull + 16000) * 512;
        QTest::newRow("laptop discharging, warm")
            << "laptop-discharging" << 3600.0 << 0 << 42 << false << 1 << QList<quint64>{100, 50, 850, 0}
            << 8000000ull * 1024 << 6000000ull * 1024 << 2000ull * 512 << 4000ull * 512;
        // The mouse's battery is not the machine's: a desktop has no power source.
        QTest::newRow("desktop with a wireless mouse")
            << "desktop" << 12.34 << -ENOENT << -1 << false << 0 << QList<quint64>{1, 3, 4, 2}
            << 32000000ull * 1024 << 2000000ull * 1024 << 8ull * 512 << 16ull * 512;
    }
    void fixtureTrees()
    {
        QFETCH(QString, fixture);
        // The battery comes from the power source, which reads sysfs where UPower is absent
        // (here: no bus at all).
        LinuxPowerSource source(QDBusConnection(QStringLiteral("no bus")),
                                QString::fromStdString(fixtureRoots(fixture).sys));
        source.start([] {});
        LinuxSysInfo sysInfo(fixtureRoots(fixture), source.snapshot());

        double uptime = 0;
        QCOMPARE(sysInfo.systemUptime(uptime), 0);
        QTEST(uptime, "uptime");

        PowerSourceInfo power;
        QTEST(sysInfo.firstPowerSource(power), "powerStatus");
        QTEST(power.currentCapacity.value_or(-1), "capacity");
        QTEST(power.isOnACPower, "onACPower");
        QTEST(static_cast<int>(sysInfo.thermal().state), "thermal");

        CpuTicks ticks;
        QCOMPARE(sysInfo.cpuTicks(ticks), 0);
        QTEST((QList<quint64>{ticks.user, ticks.system, ticks.idle, ticks.nice}), "cpu");

        uint64_t memoryTotal = 0;
        uint64_t memoryUsed = 0;
        QCOMPARE(sysInfo.physicalMemory(memoryTotal), 0);
        QCOMPARE(sysInfo.memoryUsed(memoryUsed), 0);
        QTEST(quint64(memoryTotal), "memoryTotal");
        QTEST(quint64(memoryUsed), "memoryUsed");

        uint64_t read = 0;
        uint64_t written = 0;
        QCOMPARE(sysInfo.diskIOTotals(read, written), 0);
        QTEST(quint64(read), "diskRead");
        QTEST(quint64(written), "diskWritten");

        // The fixture folder itself stands in for "/".
        uint64_t total = 0;
        uint64_t available = 0;
        QCOMPARE(sysInfo.fileSystemSpace(total, available), 0);
        QVERIFY(total > 0);
        QVERIFY(available <= total);
    }

    // A zone reaches a state when its temperature is at or above the state's lowest trip
    // point; the machine is in the hottest state of any zone. The hottest zone's temperature
    // counts whatever its trip points.
    void thermalTripPoints_data()
    {
        QTest::addColumn<QByteArray>("temperature");
        QTest::addColumn<QByteArray>("secondZone"); // another zone's temperature
        QTest::addColumn<QByteArray>("secondTrip"); // its one passive trip point
        QTest::addColumn<int>("expected");
        QTest::addColumn<double>("hottest"); // degrees Celsius, -1 for none

        QTest::newRow("below passive") << QByteArray("79999") << QByteArray() << QByteArray() << 0 << 79.999;
        QTest::newRow("at passive") << QByteArray("80000") << QByteArray() << QByteArray() << 1 << 80.0;
        QTest::newRow("at hot") << QByteArray("90000") << QByteArray() << QByteArray() << 2 << 90.0;
        QTest::newRow("at critical") << QByteArray("100000") << QByteArray() << QByteArray() << 3 << 100.0;
        QTest::newRow("far above critical")
            << QByteArray("9223372036854775807") << QByteArray() << QByteArray() << 3 << 9223372036854775.807;
        QTest::newRow("other zone hotter")
            << QByteArray("20000") << QByteArray("50000") << QByteArray("50000") << 1 << 50.0;
        QTest::newRow("a zone with disabled trips is still the hottest")
            << QByteArray("20000") << QByteArray("97000") << QByteArray("0") << 0 << 97.0;
        QTest::newRow("a sensor not ready is no temperature")
            << QByteArray() << QByteArray("-274000") << QByteArray("0") << 0 << -1.0;
        QTest::newRow("unreadable temperature")
            << QByteArray("n/a") << QByteArray() << QByteArray() << 0 << -1.0;
        QTest::newRow("missing temperature") << QByteArray() << QByteArray() << QByteArray() << 0 << -1.0;
        QTest::newRow("huge number") << QByteArray("99999999999999999999999") << QByteArray() << QByteArray()
                                     << 0 << -1.0;
    }
    void thermalTripPoints()
    {
        QFETCH(QByteArray, temperature);
        QFETCH(QByteArray, secondZone);
        QFETCH(QByteArray, secondTrip);
        Tree tree;
        addZone(tree, 0, temperature,
                {{"active", "30000"},
                 {"passive", "85000"},
                 {"passive", "80000"},
                 {"hot", "90000"},
                 {"critical", "100000"},
                 {"critical", "-273000"}});
        if (!secondZone.isEmpty())
            addZone(tree, 1, secondZone, {{"passive", secondTrip}});
        LinuxSysInfo sysInfo(tree.roots());
        const ThermalReading reading = sysInfo.thermal();
        QTEST(static_cast<int>(reading.state), "expected");
        QTEST(reading.hottestCelsius.value_or(-1.0), "hottest");
    }

    // Content that does not hold the figure fails the query and leaves its outputs as
    // they were.
    void unreadableContent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");

        QTest::newRow("uptime empty") << "uptime" << QByteArray();
        QTest::newRow("uptime garbage") << "uptime" << QByteArray("\x01\xff zz\n", 6);
        QTest::newRow("uptime negative") << "uptime" << QByteArray("-5.00 1.00\n");
        QTest::newRow("uptime not a number") << "uptime" << QByteArray("nan 1.00\n");
        QTest::newRow("uptime huge") << "uptime" << QByteArray("1") + QByteArray(400, '0') + " 1\n";
        QTest::newRow("stat empty") << "stat" << QByteArray();
        QTest::newRow("stat truncated") << "stat" << QByteArray("cpu  4705 356 58");
        QTest::newRow("stat only per-cpu lines") << "stat" << QByteArray("cpu0 1 2 3 4\ncpu1 1 2 3 4\n");
        QTest::newRow("stat counter above 64 bits")
            << "stat" << QByteArray("cpu  18446744073709551616 1 2 3\n");
        QTest::newRow("stat garbage counter") << "stat" << QByteArray("cpu  12 x4 5 6 7\n");
        QTest::newRow("meminfo empty") << "meminfo" << QByteArray();
        QTest::newRow("meminfo no MemAvailable")
            << "meminfo" << QByteArray("MemTotal: 1000 kB\nMemFree: 10 kB\n");
        QTest::newRow("meminfo available above total")
            << "meminfo" << QByteArray("MemTotal: 1000 kB\nMemAvailable: 1001 kB\n");
        QTest::newRow("meminfo total overflows in bytes")
            << "meminfo" << QByteArray("MemTotal: 18014398509481984 kB\nMemAvailable: 1 kB\n");
        QTest::newRow("meminfo unit missing")
            << "meminfo" << QByteArray("MemTotal: 1000\nMemAvailable: 10\n");
        QTest::newRow("diskstats garbage") << "diskstats" << QByteArray("hello\nworld\n");
        QTest::newRow("diskstats fields missing") << "diskstats" << QByteArray("   8 0 sda 1 2 3 4 5 6\n");
        QTest::newRow("diskstats sectors overflow in bytes")
            << "diskstats" << QByteArray("   8 0 sda 1 0 36028797018963968 0 1 0 1 0 0 0 0\n");
        QTest::newRow("net/dev headers only")
            << "net/dev" << QByteArray("Inter-|   Receive |  Transmit\n face |bytes packets|bytes\n");
        QTest::newRow("net/dev fields missing") << "net/dev" << QByteArray("  eth0: 1 2 3 4 5 6 7 8\n");
    }
    void unreadableContent()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        Tree tree;
        tree.write(QStringLiteral("proc/") + file, content);
        tree.write(QStringLiteral("sys/block/sda/device"), {});
        LinuxSysInfo sysInfo(tree.roots());

        double uptime = 7;
        CpuTicks ticks{1, 2, 3, 4};
        uint64_t memory = 7;
        uint64_t read = 7;
        uint64_t written = 7;
        int status = 0;
        if (file == QLatin1String("uptime"))
            status = sysInfo.systemUptime(uptime);
        else if (file == QLatin1String("stat"))
            status = sysInfo.cpuTicks(ticks);
        else if (file == QLatin1String("meminfo"))
            status = sysInfo.memoryUsed(memory);
        else if (file == QLatin1String("diskstats"))
            status = sysInfo.diskIOTotals(read, written);
        else
            status = sysInfo.networkIOTotals(read, written);
        QVERIFY(status < 0);
        QCOMPARE(uptime, 7.0);
        QCOMPARE((QList<quint64>{ticks.user, ticks.system, ticks.idle, ticks.nice}),
                 (QList<quint64>{1, 2, 3, 4}));
        QCOMPARE(memory, 7u);
        QCOMPARE(read, 7u);
        QCOMPARE(written, 7u);
    }

    void missingFilesGiveErrnoStatuses()
    {
        Tree tree;
        tree.write(QStringLiteral("placeholder"), {});
        LinuxSysInfo sysInfo(tree.roots());
        double uptime = 0;
        CpuTicks ticks;
        uint64_t a = 0;
        uint64_t b = 0;
        PowerSourceInfo power;
        QCOMPARE(sysInfo.systemUptime(uptime), -ENOENT);
        QCOMPARE(sysInfo.cpuTicks(ticks), -ENOENT);
        QCOMPARE(sysInfo.physicalMemory(a), -ENOENT);
        QCOMPARE(sysInfo.diskIOTotals(a, b), -ENOENT);
        QCOMPARE(sysInfo.networkIOTotals(a, b), -ENOENT);
        QCOMPARE(sysInfo.firstPowerSource(power), -ENOENT);
        QCOMPARE(sysInfo.thermal().state, ThermalState::nominal);

        LinuxSysInfo::Roots roots = tree.roots();
        roots.fileSystem += "/no/such/folder";
        sysInfo.setRoots(roots);
        QCOMPARE(sysInfo.fileSystemSpace(a, b), -ENOENT);
    }

    // Older kernels end the cpu line after idle, and machines without block devices list
    // none; both are figures, not failures.
    void shortButValidContent()
    {
        Tree tree;
        tree.write(QStringLiteral("proc/stat"), "cpu 10 20 30 40\n");
        tree.write(QStringLiteral("proc/diskstats"), {});
        tree.write(QStringLiteral("proc/meminfo"), "MemAvailable:  100 kB\nMemTotal:  300 kB");
        LinuxSysInfo sysInfo(tree.roots());
        CpuTicks ticks;
        QCOMPARE(sysInfo.cpuTicks(ticks), 0);
        QCOMPARE((QList<quint64>{ticks.user, ticks.system, ticks.idle, ticks.nice}),
                 (QList<quint64>{10, 30, 40, 20}));
        uint64_t read = 7;
        uint64_t written = 7;
        QCOMPARE(sysInfo.diskIOTotals(read, written), 0);
        QCOMPARE(read, 0u);
        QCOMPARE(written, 0u);
        uint64_t used = 0;
        QCOMPARE(sysInfo.memoryUsed(used), 0);
        QCOMPARE(used, 200u * 1024);
    }

    // Every interface but the loopback counts, also one whose counter runs into its name.
    void networkTotalsLeaveOutTheLoopback()
    {
        LinuxSysInfo sysInfo(fixtureRoots(QStringLiteral("desktop")));
        uint64_t received = 0;
        uint64_t sent = 0;
        QCOMPARE(sysInfo.networkIOTotals(received, sent), 0);
        QCOMPARE(received, 123456789012u + 1000u);
        QCOMPARE(sent, 2345678901u + 2000u);
    }

    // What the kernel's power supplies say, read afresh each time: a battery pulled out, a
    // capacity that is no number (a battery of unknown charge), mains online.
    void sysfsPowerSupplies()
    {
        Tree tree;
        const QString sys = QString::fromStdString(tree.roots().sys);
        tree.write(QStringLiteral("sys/class/power_supply/BAT0/type"), "Battery\n");
        tree.write(QStringLiteral("sys/class/power_supply/BAT0/capacity"), "80\n");
        QCOMPARE(readSysfsPowerSupplies(sys), (PowerSourceState{true, true, 80.0}));

        tree.remove(QStringLiteral("sys/class/power_supply/BAT0"));
        QCOMPARE(readSysfsPowerSupplies(sys), (PowerSourceState{true, false, std::nullopt}));

        tree.write(QStringLiteral("sys/class/power_supply/BAT1/type"), "Battery\n");
        tree.write(QStringLiteral("sys/class/power_supply/BAT1/capacity"), "bogus\n");
        QCOMPARE(readSysfsPowerSupplies(sys), (PowerSourceState{true, true, std::nullopt}));
        tree.write(QStringLiteral("sys/class/power_supply/ADP1/type"), "Mains\n");
        tree.write(QStringLiteral("sys/class/power_supply/ADP1/online"), "1\n");
        tree.write(QStringLiteral("sys/class/power_supply/BAT1/capacity"), "130\n");
        QCOMPARE(readSysfsPowerSupplies(sys), (PowerSourceState{true, false, 100.0}));
    }

    void realSystemFiguresAreInRange()
    {
        LinuxSysInfo sysInfo;
        double uptime = 0;
        QCOMPARE(sysInfo.systemUptime(uptime), 0);
        QVERIFY(uptime > 0);

        CpuTicks ticks;
        QCOMPARE(sysInfo.cpuTicks(ticks), 0);
        QVERIFY(ticks.user + ticks.system + ticks.idle + ticks.nice > 0);

        uint64_t total = 0;
        uint64_t used = 0;
        QCOMPARE(sysInfo.physicalMemory(total), 0);
        QCOMPARE(sysInfo.memoryUsed(used), 0);
        QVERIFY(total >= 64ull << 20);
        QVERIFY(used > 0 && used <= total);

        uint64_t diskTotal = 0;
        uint64_t diskFree = 0;
        QCOMPARE(sysInfo.fileSystemSpace(diskTotal, diskFree), 0);
        QVERIFY(diskTotal > 0 && diskFree <= diskTotal);

        uint64_t read = 0;
        uint64_t written = 0;
        QCOMPARE(sysInfo.diskIOTotals(read, written), 0);
        QCOMPARE(sysInfo.networkIOTotals(read, written), 0);

        const int thermal = static_cast<int>(sysInfo.thermal().state);
        QVERIFY(thermal >= 0 && thermal <= 3);
        PowerSourceInfo power;
        const int powerStatus = sysInfo.firstPowerSource(power);
        QVERIFY(powerStatus == 0 || powerStatus == -ENOENT);
        // As the X server lists its monitors to a client of its own.
        QCOMPARE(sysInfo.screenCount(), int(test::xrandrMonitors().size()));
    }
};

QTEST_MAIN(LinuxSysInfoTest)
#include "test_linux_sysinfo.moc"
