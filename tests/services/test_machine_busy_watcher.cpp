// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeSysInfo.h"
#include "services/MachineBusyWatcher.h"
#include "services/SystemMonitorService.h"

#include <QSignalSpy>
#include <QTest>

using namespace stayvane;
using namespace std::chrono_literals;
using stayvane::test::FakeSysInfo;

namespace {

constexpr uint64_t kilobyte = 1024;
constexpr uint64_t megabyte = 1024 * 1024;

// What the machine does per second between two samples.
struct Activity
{
    uint64_t received = 0;
    uint64_t sent = 0;
    uint64_t read = 0;
    uint64_t written = 0;
    int processorPercent = 0;
};

// A monitor that samples only when the test says so, and the watcher on it.
struct Machine
{
    explicit Machine(const BusyThresholds& thresholds = {}) { watcher.setThresholds(thresholds); }

    void sample(const Activity& activity)
    {
        const uint64_t seconds = SystemMonitorService::rateIntervalSeconds;
        sysInfo.networkReceived += activity.received * seconds;
        sysInfo.networkSent += activity.sent * seconds;
        sysInfo.diskRead += activity.read * seconds;
        sysInfo.diskWritten += activity.written * seconds;
        sysInfo.cpu.user += uint64_t(activity.processorPercent);
        sysInfo.cpu.idle += uint64_t(100 - activity.processorPercent);
        monitor.refresh();
    }

    FakeSysInfo sysInfo;
    SystemMonitorService monitor{sysInfo, nullptr, 24h};
    MachineBusyWatcher watcher{monitor};
};

} // namespace

Q_DECLARE_METATYPE(Activity)
Q_DECLARE_METATYPE(BusyThresholds)

class MachineBusyWatcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Off, the monitor has no watcher on our account and samples nothing by itself.
    void watchesTheMonitorOnlyWhileOn()
    {
        Machine machine;
        QVERIFY(!machine.monitor.isWatched());
        machine.sample({10 * megabyte});
        QVERIFY(!machine.watcher.isHolding());

        machine.watcher.setEnabled(true);
        QVERIFY(machine.monitor.isWatched());
        QVERIFY(machine.monitor.sampler());
        machine.sample({10 * megabyte});
        QVERIFY(machine.watcher.isHolding());

        QSignalSpy changed(&machine.watcher, &KeepAwakeTrigger::holdingChanged);
        machine.watcher.setEnabled(false);
        QVERIFY(!machine.monitor.isWatched());
        QVERIFY(!machine.monitor.sampler());
        QVERIFY(!machine.watcher.isHolding());
        QCOMPARE(machine.watcher.holdingLabel(), QString());
        QCOMPARE(changed.count(), 1);
        machine.sample({10 * megabyte});
        QVERIFY(!machine.watcher.isHolding());
    }

    void decidesFromOneSample_data()
    {
        QTest::addColumn<BusyThresholds>("thresholds");
        QTest::addColumn<Activity>("activity");
        QTest::addColumn<QString>("label");
        const BusyThresholds defaults;
        BusyThresholds noNetwork;
        noNetwork.networkRate = 0;
        QTest::newRow("a download above the level")
            << defaults << Activity{200 * kilobyte} << "Downloading: 200.0 KB/s";
        QTest::newRow("a download at the level is no job") << defaults << Activity{100 * kilobyte} << "";
        QTest::newRow("an upload") << defaults << Activity{0, 2 * megabyte} << "Uploading: 2.0 MB/s";
        QTest::newRow("writing to disk")
            << defaults << Activity{0, 0, 0, 40 * megabyte} << "Writing to disk: 40.0 MB/s";
        QTest::newRow("reading from disk")
            << defaults << Activity{0, 0, 3 * megabyte} << "Reading from disk: 3.0 MB/s";
        QTest::newRow("disk below the level")
            << defaults << Activity{0, 0, 512 * kilobyte, 512 * kilobyte} << "";
        QTest::newRow("the processor above the level")
            << defaults << Activity{0, 0, 0, 0, 87} << "Processor busy: 87 %";
        QTest::newRow("the processor below the level") << defaults << Activity{0, 0, 0, 0, 40} << "";
        QTest::newRow("a level of 0 leaves its figure out") << noNetwork << Activity{50 * megabyte} << "";
        QTest::newRow("the download is named before the rest")
            << defaults << Activity{3 * megabyte, 0, 0, 3 * megabyte, 99} << "Downloading: 3.0 MB/s";
    }
    void decidesFromOneSample()
    {
        QFETCH(BusyThresholds, thresholds);
        QFETCH(Activity, activity);
        QFETCH(QString, label);
        Machine machine(thresholds);
        machine.watcher.setEnabled(true);
        machine.sample(activity);
        QCOMPARE(machine.watcher.isHolding(), !label.isEmpty());
        QCOMPARE(machine.watcher.holdingLabel(), label);
    }

    // Quiet samples hold on until the quiet time has passed since the first of them; the
    // machine busy again in between starts the quiet time anew.
    void letsGoAfterTheQuietTime()
    {
        BusyThresholds thresholds;
        thresholds.quietTime = 300ms;
        Machine machine(thresholds);
        machine.watcher.setEnabled(true);
        machine.sample({1 * megabyte});
        QVERIFY(machine.watcher.isHolding());

        machine.sample({});
        QVERIFY(machine.watcher.isHolding());
        QVERIFY(machine.watcher.isWaitingForQuiet());
        machine.sample({1 * megabyte});
        QVERIFY(!machine.watcher.isWaitingForQuiet());

        QSignalSpy changed(&machine.watcher, &KeepAwakeTrigger::holdingChanged);
        machine.sample({});
        QVERIFY(machine.watcher.isWaitingForQuiet());
        // Further quiet samples do not push the end out.
        machine.sample({});
        QTRY_VERIFY(!machine.watcher.isHolding());
        QCOMPARE(machine.watcher.holdingLabel(), QString());
        QCOMPARE(changed.count(), 1);
    }

    // The label keeps its first figure while that stays busy, and names what else is busy
    // once it has stopped: the inhibitors are not renamed at every sample.
    void theLabelChangesWithWhatIsBusyOnly()
    {
        Machine machine;
        machine.watcher.setEnabled(true);
        QSignalSpy changed(&machine.watcher, &KeepAwakeTrigger::holdingChanged);
        machine.sample({2 * megabyte});
        machine.sample({5 * megabyte, 0, 0, 0, 90});
        QCOMPARE(machine.watcher.holdingLabel(), QStringLiteral("Downloading: 2.0 MB/s"));
        QCOMPARE(changed.count(), 1);
        machine.sample({0, 0, 0, 0, 90});
        QCOMPARE(machine.watcher.holdingLabel(), QStringLiteral("Processor busy: 90 %"));
        QCOMPARE(changed.count(), 2);
        // Quiet, it keeps naming what was busy last until it lets go.
        machine.sample({});
        QCOMPARE(machine.watcher.holdingLabel(), QStringLiteral("Processor busy: 90 %"));
    }
};

QTEST_GUILESS_MAIN(MachineBusyWatcherTest)
#include "test_machine_busy_watcher.moc"
