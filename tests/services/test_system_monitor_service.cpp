// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeApp.h"
#include "FakePlatform.h"
#include "FakeSysInfo.h"
#include "LogReader.h"
#include "Xrandr.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"
#include "platform/sysinfo/LinuxSysInfo.h"
#include "platform/timer/IntervalThread.h"
#include "services/SystemMonitorService.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <chrono>

using namespace stayvane;
using stayvane::test::FakeSysInfo;

Q_DECLARE_METATYPE(stayvane::CpuTicks)

namespace {

// Services whose sampling thread ticks only when the test asks it to.
constexpr std::chrono::hours noTicks(24);

// Lets the event loop deliver everything posted before it returns.
void runPostedEvents(QObject* context)
{
    bool delivered = false;
    QMetaObject::invokeMethod(
        context, [&delivered] { delivered = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(delivered);
}

} // namespace

class SystemMonitorServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstSampleAtCreation()
    {
        FakeSysInfo sysInfo;
        sysInfo.screens = 2;
        sysInfo.thermalState = ThermalState::serious;
        sysInfo.celsius = 91.5;
        sysInfo.cpu = {100, 50, 800, 10};
        sysInfo.diskRead = 9000;
        sysInfo.diskWritten = 3000;
        SystemMonitorService service(sysInfo, nullptr, noTicks);

        // The screens are counted as the sample is published, on the owner's thread.
        QCOMPARE(sysInfo.calls, (QStringList{"physical memory", "uptime", "thermal", "power", "cpu", "memory",
                                             "disk space", "disk io", "net io", "screens"}));
        QCOMPARE(service.systemUptime(), 1000.5);
        QCOMPARE(service.connectedDisplays(), 2);
        QCOMPARE(service.thermalState(), ThermalState::serious);
        QCOMPARE(service.processorTemperature(), std::optional(91.5));
        QCOMPARE(service.batteryLevel(), -1);
        QCOMPARE(service.isCharging(), false);
        QCOMPARE(service.memoryTotal(), 16ull << 30);
        QCOMPARE(service.memoryUsed(), 4ull << 30);
        QCOMPARE(service.diskTotal(), 500ull << 30);
        QCOMPARE(service.diskUsed(), 300ull << 30);
        // Rates and load need two samples.
        QCOMPARE(service.cpuUsage(), 0.0);
        QCOMPARE(service.diskReadRate(), 0u);
        QCOMPARE(service.diskWriteRate(), 0u);
    }

    // Every sample assigns every figure again, so observers hear of it even when nothing
    // changed: fourteen announcements (the memory size is read once).
    void everySampleAnnouncesEveryFigure()
    {
        FakeSysInfo sysInfo;
        SystemMonitorService service(sysInfo, nullptr, noTicks);
        sysInfo.cpu.user += 10;
        sysInfo.cpu.idle += 10;
        QSignalSpy announcements(&service, &ObservableObject::willChange);
        service.refresh();
        QCOMPARE(announcements.count(), 14);
    }

    void cpuUsage_data()
    {
        QTest::addColumn<CpuTicks>("first");
        QTest::addColumn<CpuTicks>("second");
        QTest::addColumn<double>("expected"); // -1: keeps the earlier figure

        QTest::newRow("busy 40%") << CpuTicks{1000, 500, 8500, 0} << CpuTicks{1300, 550, 9100, 50} << 40.0;
        QTest::newRow("identical counters") << CpuTicks{1, 2, 3, 4} << CpuTicks{1, 2, 3, 4} << -1.0;
        QTest::newRow("all idle") << CpuTicks{1, 2, 3, 4} << CpuTicks{1, 2, 13, 4} << 0.0;
        QTest::newRow("near the 64-bit limit")
            << CpuTicks{UINT64_MAX - 100, UINT64_MAX - 100, UINT64_MAX - 100, 0}
            << CpuTicks{UINT64_MAX - 50, UINT64_MAX - 100, UINT64_MAX - 50, 0} << 50.0;
        QTest::newRow("differences of 2^64 - 1")
            << CpuTicks{0, 0, 0, 0} << CpuTicks{UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX} << 75.0;
        QTest::newRow("one counter wrapped")
            << CpuTicks{500, 500, 500, 500} << CpuTicks{10, 600, 600, 500} << 50.0;
        QTest::newRow("all counters restarted")
            << CpuTicks{500, 500, 500, 500} << CpuTicks{1, 1, 1, 1} << -1.0;
    }
    void cpuUsage()
    {
        QFETCH(CpuTicks, first);
        QFETCH(CpuTicks, second);
        QFETCH(double, expected);
        FakeSysInfo sysInfo;
        sysInfo.cpu = {0, 0, 0, 0};
        SystemMonitorService service(sysInfo, nullptr, noTicks);
        sysInfo.cpu = first;
        service.refresh();
        const double earlier = service.cpuUsage();
        sysInfo.cpu = second;
        service.refresh();
        QCOMPARE(service.cpuUsage(), expected < 0 ? earlier : expected);
    }

    // Differences divided by 3 in whole bytes; a total that went down (a disk removed)
    // gives 0 and becomes the new reference.
    void transferRates_data()
    {
        QTest::addColumn<quint64>("before");
        QTest::addColumn<quint64>("after");
        QTest::addColumn<quint64>("expected");

        QTest::newRow("whole bytes") << 1000ull << 1010ull << 3ull;
        QTest::newRow("unchanged") << 1000ull << 1000ull << 0ull;
        QTest::newRow("went down") << 3000ull << 2999ull << 0ull;
        QTest::newRow("from zero to the limit") << 0ull << quint64(UINT64_MAX) << quint64(UINT64_MAX / 3);
    }
    void transferRates()
    {
        QFETCH(quint64, before);
        QFETCH(quint64, after);
        FakeSysInfo sysInfo;
        sysInfo.diskRead = before;
        sysInfo.diskWritten = before;
        sysInfo.networkReceived = before;
        sysInfo.networkSent = before;
        SystemMonitorService service(sysInfo, nullptr, noTicks);
        sysInfo.diskRead = after;
        sysInfo.diskWritten = after / 2;
        sysInfo.networkReceived = after;
        sysInfo.networkSent = after / 2;
        service.refresh();
        QTEST(quint64(service.diskReadRate()), "expected");
        QTEST(quint64(service.networkReceiveRate()), "expected");
        QCOMPARE(service.networkSendRate(), service.diskWriteRate());
        QCOMPARE(quint64(service.diskWriteRate()), after / 2 >= before ? (after / 2 - before) / 3 : 0);

        sysInfo.diskRead = after + 30;
        service.refresh();
        QCOMPARE(service.diskReadRate(), after + 30 < after ? 0u : 10u);
    }

    // A query that fails leaves its figures as they were; the battery falls back to
    // "none" instead.
    void failedQueriesKeepTheirFigures()
    {
        FakeSysInfo sysInfo;
        sysInfo.powerStatus = 0;
        sysInfo.power = {87, true};
        sysInfo.diskRead = 300;
        SystemMonitorService service(sysInfo, nullptr, noTicks);
        sysInfo.cpu = {25, 0, 75, 0};
        sysInfo.diskRead = 600;
        service.refresh();
        QCOMPARE(service.batteryLevel(), 87);
        QCOMPARE(service.isCharging(), true);
        QCOMPARE(service.cpuUsage(), 25.0);
        QCOMPARE(service.diskReadRate(), 100u);

        sysInfo.uptime = 5;
        sysInfo.uptimeStatus = -EIO;
        sysInfo.powerStatus = -ENOENT;
        sysInfo.cpuStatus = -EIO;
        sysInfo.memoryInUse = 1;
        sysInfo.memoryStatus = -EIO;
        sysInfo.diskIOStatus = -EIO;
        sysInfo.diskSpaceStatus = -ENOENT;
        sysInfo.diskTotal = 1;
        test::LogReader log;
        service.refresh();
        QCOMPARE(service.systemUptime(), 1000.5);
        QCOMPARE(service.batteryLevel(), -1);
        QCOMPARE(service.isCharging(), false);
        QCOMPARE(service.cpuUsage(), 25.0);
        QCOMPARE(service.memoryUsed(), 4ull << 30);
        QCOMPARE(service.diskTotal(), 500ull << 30);
        QCOMPARE(service.diskUsed(), 300ull << 30);
        QCOMPARE(service.diskReadRate(), 100u);
        QCOMPARE(log.lines(), QStringList{"[DEBUG] Failed to get disk info: No such file or directory"});

        // Back again: the next figures measure from the last totals that were read.
        sysInfo.cpuStatus = 0;
        sysInfo.cpu = {25, 0, 175, 0};
        sysInfo.diskIOStatus = 0;
        sysInfo.diskRead = 900;
        sysInfo.powerStatus = 0;
        sysInfo.power = {std::nullopt, true};
        service.refresh();
        QCOMPARE(service.cpuUsage(), 0.0);
        QCOMPARE(service.diskReadRate(), 100u);
        QCOMPARE(service.batteryLevel(), -1);
        QCOMPARE(service.isCharging(), true);
    }

    void freeSpaceAboveTotalCountsAsNothingUsed()
    {
        FakeSysInfo sysInfo;
        sysInfo.diskTotal = 10;
        sysInfo.diskFree = 11;
        SystemMonitorService service(sysInfo, nullptr, noTicks);
        QCOMPARE(service.diskTotal(), 10u);
        QCOMPARE(service.diskUsed(), 0u);
    }

    // While the figures are watched, a sampling thread ticks every 3 seconds and each tick
    // reaches the owner's thread as a full sample.
    void samplingThreadTicksEveryThreeSecondsWhileWatched()
    {
        FakeSysInfo sysInfo;
        SystemMonitorService service(sysInfo);
        QCOMPARE(service.samplingInterval(), std::chrono::milliseconds(3000));
        service.addWatcher();
        QVERIFY(service.sampler() && service.sampler()->isRunning());
        QSignalSpy announcements(&service, &ObservableObject::willChange);
        QTRY_COMPARE_WITH_TIMEOUT(announcements.count(), 14, 4000);
        QCOMPARE(service.ticks(), 1u);
    }

    // Watched for the temperature alone, only the thermal zones are read: at once, then on
    // the slower rhythm of their own, announced when they change. A watcher of every figure
    // takes over while it watches.
    void temperatureAloneReadsOnlyTheThermalZones()
    {
        FakeSysInfo sysInfo;
        sysInfo.celsius = 61;
        SystemMonitorService service(sysInfo, nullptr, noTicks, std::chrono::milliseconds(20));
        QSignalSpy samples(&service, &SystemMonitorService::sampled);
        sysInfo.calls.clear();
        sysInfo.celsius = 97;
        service.addTemperatureWatcher();
        QVERIFY(service.isTemperatureWatched() && !service.isWatched());
        QCOMPARE(service.processorTemperature(), std::optional(97.0));
        QCOMPARE(samples.count(), 1);
        // Readings that find the same temperature are not announced.
        QTRY_VERIFY(service.ticks() >= 2);
        QCOMPARE(samples.count(), 1);
        sysInfo.celsius = 98;
        QTRY_COMPARE(service.processorTemperature(), std::optional(98.0));
        QCOMPARE(samples.count(), 2);
        for (const QString& call : std::as_const(sysInfo.calls))
            QCOMPARE(call, QStringLiteral("thermal"));

        service.addWatcher();
        QCOMPARE(service.sampler()->interval(), noTicks);
        QVERIFY(sysInfo.calls.contains(QStringLiteral("cpu")));
        service.removeWatcher();
        QCOMPARE(service.sampler()->interval(), std::chrono::milliseconds(20));
        service.removeTemperatureWatcher();
        QVERIFY(!service.sampler() && !service.isTemperatureWatched());
    }

    // Unwatched, nothing is sampled. A first watcher gets a fresh sample at once, and load
    // and rates from the next one: counters from before the pause would spread all of it
    // over one interval. With the last watcher gone, sampling stops and the figures stay.
    void samplesOnlyWhileWatched()
    {
        FakeSysInfo sysInfo;
        SystemMonitorService service(sysInfo, nullptr, noTicks);
        QVERIFY(!service.sampler());
        QSignalSpy announcements(&service, &ObservableObject::willChange);
        sysInfo.cpu = {25, 0, 75, 0};
        sysInfo.diskRead = 3000;
        sysInfo.memoryInUse = 5ull << 30;

        service.addWatcher();
        QCOMPARE(announcements.count(), 14);
        QCOMPARE(service.memoryUsed(), 5ull << 30);
        QCOMPARE(service.cpuUsage(), 0.0);
        QCOMPARE(service.diskReadRate(), 0u);

        service.addWatcher();
        service.removeWatcher();
        QVERIFY(service.isWatched());
        sysInfo.cpu = {75, 0, 125, 0};
        sysInfo.diskRead = 6000;
        service.sampler()->tickNow();
        QTRY_COMPARE(service.cpuUsage(), 50.0);
        QCOMPARE(service.diskReadRate(), 1000u);

        service.removeWatcher();
        QVERIFY(!service.isWatched());
        QVERIFY(!service.sampler());
        QCOMPARE(service.cpuUsage(), 50.0);

        // A refresh on demand publishes, watched or not, and continues from the last sample.
        sysInfo.cpu = {175, 0, 125, 0};
        service.refresh();
        QCOMPARE(service.cpuUsage(), 100.0);
    }

    // The real backend on recorded trees: load and rates come with the second sample,
    // a removed disk gives a rate of 0, not a wrapped one, and the next sample measures
    // from the smaller total.
    void samplesOfRecordedTrees()
    {
        const std::string base = SYSINFO_FIXTURES "/disk-removed";
        const auto roots = [&](int sample) {
            return LinuxSysInfo::Roots{base + "/proc-" + std::to_string(sample), base + "/sys", base};
        };
        LinuxSysInfo sysInfo(roots(1));
        SystemMonitorService service(sysInfo, nullptr, noTicks);
        QCOMPARE(service.systemUptime(), 100.0);
        QCOMPARE(service.memoryTotal(), 4000000ull * 1024);
        QCOMPARE(service.memoryUsed(), 1000000ull * 1024);
        QCOMPARE(service.cpuUsage(), 0.0);
        QCOMPARE(service.diskReadRate(), 0u);

        sysInfo.setRoots(roots(2));
        service.refresh();
        QCOMPARE(service.cpuUsage(), 40.0);
        QCOMPARE(service.diskReadRate(), 3030u * 512 / 3);
        QCOMPARE(service.diskWriteRate(), 6u * 512 / 3);
        QCOMPARE(service.memoryUsed(), 1001000ull * 1024);

        sysInfo.setRoots(roots(3)); // sdb gone, processor counters unchanged
        service.refresh();
        QCOMPARE(service.cpuUsage(), 40.0);
        QCOMPARE(service.diskReadRate(), 0u);
        QCOMPARE(service.diskWriteRate(), 0u);

        sysInfo.setRoots(roots(4));
        service.refresh();
        QCOMPARE(service.cpuUsage(), 10.0);
        QCOMPARE(service.diskReadRate(), 1706u); // 5120 bytes / 3
        QCOMPARE(service.diskWriteRate(), 0u);
    }

    void realSystem()
    {
        LinuxSysInfo sysInfo;
        SystemMonitorService service(sysInfo, nullptr, noTicks);
        QCOMPARE(service.cpuUsage(), 0.0);
        QCOMPARE(service.diskReadRate(), 0u);
        QCOMPARE(service.diskWriteRate(), 0u);
        QVERIFY(service.systemUptime() > 0);
        QCOMPARE(service.connectedDisplays(), int(test::xrandrMonitors().size()));
        QVERIFY(service.memoryTotal() > 0);
        QVERIFY(service.memoryUsed() > 0 && service.memoryUsed() <= service.memoryTotal());
        QVERIFY(service.diskTotal() > 0 && service.diskUsed() <= service.diskTotal());
        const int battery = service.batteryLevel();
        QVERIFY(battery == -1 || (battery >= 0 && battery <= 100));

        // The thread's samples of the real system are those a refresh takes.
        service.addWatcher();
        service.sampler()->tickNow();
        QTRY_VERIFY(service.ticks() >= 1);
        runPostedEvents(&service);
        QVERIFY(service.cpuUsage() >= 0 && service.cpuUsage() <= 100);
        QVERIFY(service.systemUptime() > 0);
    }

    // AppState re-announces the monitor's changes one event-loop turn later.
    void appStateReannouncesQueued()
    {
        test::FakeApp app;
        test::FakePlatform& platform = app.fake;
        AppState& appState = app.start();
        QVERIFY(platform.sysInfo->calls.contains("disk io"));
        QCoreApplication::processEvents();

        QSignalSpy announcements(&appState, &ObservableObject::willChange);
        appState.systemMonitorService().refresh();
        QCOMPARE(announcements.count(), 0);
        QTRY_VERIFY(announcements.count() > 0);
    }
};

QTEST_MAIN(SystemMonitorServiceTest)
#include "test_system_monitor_service.moc"
