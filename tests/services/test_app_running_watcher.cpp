// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeProcesses.h"
#include "services/AppRunningWatcher.h"

#include <QSignalSpy>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(RunningProcess)

namespace {

RunningProcess named(const QString& name)
{
    return {name, name, name, {}};
}

} // namespace

class AppRunningWatcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesAnyNameOfAProcess_data()
    {
        QTest::addColumn<RunningProcess>("process");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("holds");

        QTest::newRow("kernel name") << named("make") << "make" << true;
        QTest::newRow("executable only")
            << RunningProcess{"python3", "python3.11", "python3", ""} << "python3.11" << true;
        QTest::newRow("linked name, shortened by the kernel")
            << RunningProcess{"stayvane-test-a", "sleep", "stayvane-test-app", ""} << "stayvane-test-app"
            << true;
        QTest::newRow("script: only the shortened kernel name")
            << RunningProcess{"nightly-backup-", "dash", "sh", ""} << "nightly-backup-script" << true;
        QTest::newRow("exactly 15 bytes")
            << RunningProcess{"nightly-backup-", "dash", "sh", ""} << "nightly-backup-" << true;
        QTest::newRow("other 15 bytes")
            << RunningProcess{"nightly-backup-", "dash", "sh", ""} << "nightly-backupX" << false;
        QTest::newRow("a shorter name is no prefix") << named("make") << "mak" << false;
        QTest::newRow("case matters") << named("make") << "Make" << false;
        QTest::newRow("script of an interpreter")
            << RunningProcess{"bash", "bash", "bash", "backup.sh"} << "backup.sh" << true;
        QTest::newRow("unreadable names") << RunningProcess{"rsync", "", "", ""} << "rsync" << true;
    }
    void matchesAnyNameOfAProcess()
    {
        QFETCH(RunningProcess, process);
        QFETCH(QString, name);
        QFETCH(bool, holds);
        FakeProcesses processes;
        processes.processes = {named("bash"), process};
        AppRunningWatcher watcher(processes);
        watcher.setExecutables({name});
        watcher.setEnabled(true);
        processes.answer();
        QCOMPARE(watcher.isHolding(), holds);
    }

    void labelNamesTheListedAppsInListOrder_data()
    {
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << QStringList{"bash"} << QString();
        QTest::newRow("one") << QStringList{"bash", "rsync"} << "rsync is running";
        QTest::newRow("two") << QStringList{"rsync", "make"} << "make and rsync are running";
        QTest::newRow("three") << QStringList{"tar", "rsync", "make"} << "make, rsync and tar are running";
    }
    void labelNamesTheListedAppsInListOrder()
    {
        QFETCH(QStringList, running);
        QFETCH(QString, label);
        FakeProcesses processes;
        for (const QString& name : running)
            processes.processes.append(named(name));
        AppRunningWatcher watcher(processes);
        watcher.setExecutables({"make", " rsync ", "tar", "make", ""});
        QCOMPARE(watcher.executables(), (QStringList{"make", "rsync", "tar"}));
        watcher.setEnabled(true);
        processes.answer();
        QCOMPARE(watcher.holdingLabel(), label);
        QCOMPARE(watcher.isHolding(), !label.isEmpty());
    }

    // A list from a hostile settings file: cleaned to printable names, its first ones kept,
    // and still matched against the running programs.
    void hugeListKeepsItsFirstNames()
    {
        FakeProcesses processes;
        processes.processes.append(named("f"));
        QStringList names{"\x1b[31mred\nline"};
        for (int i = 0; i < 100000; ++i)
            names << QString::number(i, 16) << QString::number(i, 16);
        AppRunningWatcher watcher(processes);
        watcher.setExecutables(names);
        QCOMPARE(watcher.executables().size(), AppRunningWatcher::maxExecutables);
        QCOMPARE(watcher.executables().first(), "[31mred line");
        QCOMPARE(watcher.executables().at(16), "f");
        QCOMPARE(watcher.executables().last(), QString::number(AppRunningWatcher::maxExecutables - 2, 16));
        watcher.setEnabled(true);
        processes.answer();
        QCOMPARE(watcher.holdingLabel(), "f is running");
    }

    // Listing reads files of every process: never while off or with nothing to look for,
    // and then once per interval.
    void checksOnlyWhileOnWithAList()
    {
        FakeProcesses processes;
        processes.processes = {named("make")};
        AppRunningWatcher watcher(processes, 50ms);

        watcher.setEnabled(true);
        QVERIFY(!watcher.isChecking());
        watcher.setEnabled(false);
        watcher.setExecutables({"make"});
        QVERIFY(!watcher.isChecking());
        QCOMPARE(processes.listings, 0);

        watcher.setEnabled(true);
        QVERIFY(watcher.isChecking());
        QCOMPARE(processes.listings, 1);
        processes.answer();
        QVERIFY(watcher.isHolding());

        // The next listing comes with the interval and sees make end.
        processes.processes.clear();
        QTRY_COMPARE(processes.listings, 2);
        processes.answer();
        QVERIFY(!watcher.isHolding());

        watcher.setExecutables({});
        QVERIFY(!watcher.isChecking());
    }

    void turningOffEndsTheHoldAtOnceAndIgnoresALateAnswer()
    {
        FakeProcesses processes;
        processes.processes = {named("make")};
        AppRunningWatcher watcher(processes, 1h);
        watcher.setExecutables({"make"});
        watcher.setEnabled(true);
        processes.answer();
        QVERIFY(watcher.isHolding());

        watcher.setExecutables({"make", "rsync"}); // lists again
        QSignalSpy changes(&watcher, &ObservableObject::willChange);
        watcher.setEnabled(false);
        QVERIFY(!watcher.isHolding());
        QVERIFY(!watcher.isChecking());
        QCOMPARE(changes.count(), 2); // off, then the hold ended
        processes.answer();
        QVERIFY(!watcher.isHolding());
        QVERIFY(watcher.holdingLabel().isEmpty());
    }

    // One listing at a time; its answer is matched against the list as it is then.
    void aListingUnderWayAnswersForTheNewList()
    {
        FakeProcesses processes;
        processes.processes = {named("rsync")};
        AppRunningWatcher watcher(processes, 1h);
        watcher.setExecutables({"make"});
        watcher.setEnabled(true);
        watcher.setExecutables({"rsync"});
        QCOMPARE(processes.listings, 1);
        processes.answer();
        QCOMPARE(watcher.holdingLabel(), QStringLiteral("rsync is running"));
    }

    void offersEachRunningProgramOnceByItsFullName()
    {
        FakeProcesses processes;
        processes.processes = {RunningProcess{"zsh", "zsh", "-zsh", ""},
                               named("make"),
                               RunningProcess{"stayvane-test-a", "sleep", "stayvane-test-app", ""},
                               named("Xvfb"),
                               named("make"),
                               named("")};
        AppRunningWatcher watcher(processes);
        QSignalSpy changes(&watcher, &ObservableObject::willChange);
        watcher.refreshRunningExecutables();
        processes.answer();
        QCOMPARE(watcher.runningExecutables(), (QStringList{"make", "stayvane-test-app", "Xvfb", "zsh"}));
        QCOMPARE(changes.count(), 1);
        QVERIFY(!watcher.isChecking());
    }
};

QTEST_GUILESS_MAIN(AppRunningWatcherTest)
#include "test_app_running_watcher.moc"
