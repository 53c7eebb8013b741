// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/InterpretedScript.h"
#include "platform/process/LinuxProcesses.h"
#include "services/AppRunningWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace stayvane;
using namespace std::chrono_literals;

namespace {

const QString shortName = QStringLiteral("svtest-app");
// Longer than the 15 bytes the kernel keeps of a process name.
const QString longName = QStringLiteral("stayvane-long-test-application");

// A long sleep running under a name of the test's choosing.
std::unique_ptr<QProcess> startAs(const QString& program, const QStringList& prefix = {})
{
    auto process = std::make_unique<QProcess>();
    if (prefix.isEmpty()) {
        process->start(program, {QStringLiteral("600")});
    } else {
        process->start(prefix.first(), prefix.mid(1) + QStringList{program, QStringLiteral("600")});
    }
    if (!process->waitForStarted())
        return nullptr;
    return process;
}

void stop(std::unique_ptr<QProcess>& process)
{
    process->kill();
    process->waitForFinished();
    process.reset();
}

} // namespace

class LinuxProcessesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A copy runs under its own executable name; a link keeps sleep's executable and
        // shows the long name only in its command line.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), path(shortName)));
        QVERIFY(QFile::link(QStringLiteral("/bin/sleep"), path(longName)));
    }

    void seesListedProgramsStartAndEnd()
    {
        LinuxProcesses processes;
        AppRunningWatcher watcher(processes, 100ms);
        watcher.setExecutables({shortName, longName});
        watcher.setEnabled(true);
        QTRY_VERIFY(!watcher.runningExecutables().isEmpty());
        QVERIFY(!watcher.isHolding());

        std::unique_ptr<QProcess> copy = startAs(path(shortName));
        QVERIFY(copy);
        QTRY_COMPARE(watcher.holdingLabel(), shortName + QStringLiteral(" is running"));
        std::unique_ptr<QProcess> link = startAs(path(longName));
        QVERIFY(link);
        QTRY_COMPARE(watcher.holdingLabel(),
                     shortName + QStringLiteral(" and ") + longName + QStringLiteral(" are running"));
        QVERIFY(watcher.runningExecutables().contains(longName));
        QVERIFY(watcher.runningExecutables().contains(shortName));

        stop(copy);
        QTRY_COMPARE(watcher.holdingLabel(), longName + QStringLiteral(" is running"));
        stop(link);
        QTRY_VERIFY(!watcher.isHolding());
    }

    // `bash backup.sh` goes by its script's name: its kernel name and executable say bash.
    void seesScriptsRunByAnInterpreter()
    {
        const QString script = path(QStringLiteral("backup.sh"));
        const QString pythonScript = path(QStringLiteral("x.py"));
        QVERIFY(writeFile(script, "read -r line\n"));
        QVERIFY(writeFile(pythonScript, "import sys\nsys.stdin.read()\n"));
        LinuxProcesses processes;
        AppRunningWatcher watcher(processes, 100ms);
        watcher.setExecutables({QStringLiteral("backup.sh"), QStringLiteral("x.py")});
        watcher.setEnabled(true);
        QTRY_VERIFY(!watcher.runningExecutables().isEmpty());
        QVERIFY(!watcher.isHolding());

        QProcess shell, python;
        shell.start(QStringLiteral("bash"), {QStringLiteral("-e"), script});
        python.start(QStringLiteral("python3"), {QStringLiteral("-u"), pythonScript});
        QVERIFY(shell.waitForStarted() && python.waitForStarted());
        QTRY_COMPARE(watcher.holdingLabel(), QStringLiteral("backup.sh and x.py are running"));
        QVERIFY(watcher.runningExecutables().contains(QStringLiteral("backup.sh")));

        shell.closeWriteChannel();
        QVERIFY(shell.waitForFinished());
        QTRY_COMPARE(watcher.holdingLabel(), QStringLiteral("x.py is running"));
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished());
        QTRY_VERIFY(!watcher.isHolding());
    }

    void namesTheScriptOfAnInterpreter_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("script");

        QTest::newRow("shell") << "bash" << QStringList{"/home/me/backup.sh", "--full"} << "backup.sh";
        QTest::newRow("shell flags") << "dash" << QStringList{"-e", "-x", "backup.sh"} << "backup.sh";
        QTest::newRow("shell flags together") << "bash" << QStringList{"-ex", "backup.sh"} << "backup.sh";
        QTest::newRow("option with a value") << "bash" << QStringList{"-o", "pipefail", "b.sh"} << "b.sh";
        QTest::newRow("versioned python") << "python3.11" << QStringList{"-u", "x.py"} << "x.py";
        QTest::newRow("after --") << "perl" << QStringList{"--", "-odd.pl"} << "-odd.pl";
        QTest::newRow("node with a required module")
            << "node" << QStringList{"-r", "dotenv/config", "server.js"} << "server.js";
        QTest::newRow("inline code") << "sh" << QStringList{"-c", "sleep 1"} << "";
        QTest::newRow("inline code in a bundle") << "bash" << QStringList{"-ec", "sleep 1"} << "";
        QTest::newRow("node evaluation") << "node" << QStringList{"-e", "1"} << "";
        QTest::newRow("perl one-liner") << "perl" << QStringList{"-ne", "print", "file"} << "";
        QTest::newRow("python module") << "python3" << QStringList{"-m", "http.server"} << "";
        QTest::newRow("standard input") << "ruby" << QStringList{"-"} << "";
        QTest::newRow("read through a descriptor") << "bash" << QStringList{"/dev/fd/3"} << "";
        QTest::newRow("read through /proc") << "sh" << QStringList{"/proc/self/fd/0"} << "";
        QTest::newRow("interactive shell") << "bash" << QStringList{} << "";
        QTest::newRow("no interpreter") << "rsync" << QStringList{"-a", "src", "dst"} << "";
        QTest::newRow("not a version") << "bashful" << QStringList{"x.sh"} << "";
    }
    void namesTheScriptOfAnInterpreter()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, script);
        QList<QByteArray> words;
        for (const QString& argument : arguments)
            words << argument.toUtf8();
        QCOMPARE(interpretedScript(program, words), script);
    }

    void listsOnlyTheUsersOwnProcesses()
    {
        if (::geteuid() != 0)
            QSKIP("starting a process of another user needs root");
        QFile::setPermissions(m_dir.path(),
                              QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ReadOther);
        std::unique_ptr<QProcess> other =
            startAs(path(shortName), {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                      QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")});
        QVERIFY(other);
        // setpriv replaces itself with the program: wait until the process runs it.
        QTRY_VERIFY(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(other->processId())) ==
                    path(shortName));
        std::unique_ptr<QProcess> own = startAs(path(longName));
        QVERIFY(own);
        const QList<RunningProcess> listed = LinuxProcesses::readProcesses(QStringLiteral("/proc"));
        const auto hasName = [&](const QString& name) {
            return std::any_of(listed.begin(), listed.end(),
                               [&](const RunningProcess& process) { return process.argv0 == name; });
        };
        QVERIFY(hasName(longName));
        QVERIFY(!hasName(shortName));
        // Kernel threads belong to root too, but are no programs.
        QVERIFY(std::none_of(listed.begin(), listed.end(), [](const RunningProcess& process) {
            return process.comm == QLatin1String("kthreadd");
        }));
        stop(other);
        stop(own);
    }

    // Going away with a listing under way waits for it and drops its answer.
    void destructionDropsAListingUnderWay()
    {
        bool answered = false;
        {
            LinuxProcesses processes;
            processes.listProcesses([&](const QList<RunningProcess>&) { answered = true; });
        }
        QCoreApplication::processEvents();
        QVERIFY(!answered);
    }

    // While loadavg tells of no task started or reaped since a settled listing, the folder
    // is not listed again; a change of either count has it listed.
    void listsAgainOnlyWhenTasksStartOrEnd()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const auto write = [&](const QString& name, const QByteArray& content) {
            QDir().mkpath(QFileInfo(root.filePath(name)).path());
            QFile file(root.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        };
        const auto addProcess = [&](int id, const QByteArray& name) {
            return write(QStringLiteral("%1/comm").arg(id), name + '\n') &&
                   write(QStringLiteral("%1/cmdline").arg(id), name + '\0');
        };
        LinuxProcesses processes(root.path());
        const auto listed = [&] {
            std::optional<QStringList> names;
            processes.listProcesses([&](const QList<RunningProcess>& listing) {
                names.emplace();
                for (const RunningProcess& process : listing)
                    names->append(process.comm);
            });
            return QTest::qWaitFor([&] { return names.has_value(); }) ? *names
                                                                      : QStringList{QStringLiteral("none")};
        };
        QVERIFY(write(QStringLiteral("loadavg"), "0.00 0.01 0.05 1/80 100\n"));
        QVERIFY(addProcess(100, "alpha"));
        // Read when first seen, and once more to settle.
        QCOMPARE(listed(), QStringList{QStringLiteral("alpha")});
        QCOMPARE(listed(), QStringList{QStringLiteral("alpha")});

        QVERIFY(addProcess(101, "beta"));
        QCOMPARE(listed(), QStringList{QStringLiteral("alpha")});
        QVERIFY(write(QStringLiteral("loadavg"), "0.00 0.01 0.05 1/81 101\n"));
        QCOMPARE(listed().size(), 2);
        QCOMPARE(listed().size(), 2);

        QVERIFY(QDir(root.filePath(QStringLiteral("100"))).removeRecursively());
        QVERIFY(write(QStringLiteral("loadavg"), "0.00 0.01 0.05 1/80 101\n"));
        QCOMPARE(listed(), QStringList{QStringLiteral("beta")});
    }

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    static bool writeFile(const QString& name, const QByteArray& content)
    {
        QFile file(name);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(LinuxProcessesTest)
#include "test_linux_processes.moc"
