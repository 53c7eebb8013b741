#include "platform/workspace/LinuxWorkspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

using namespace stayvane;

namespace {

// A PATH made only of stand-ins for desktop tools; each records its name and arguments
// in "<name>.started" next to the folder when it runs (with shell built-ins only, as
// nothing else is on that PATH).
class StandInPath
{
public:
    StandInPath() : m_oldPath(qgetenv("PATH"))
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("bin"));
        qputenv("PATH", binPath().toLocal8Bit());
    }
    ~StandInPath() { qputenv("PATH", m_oldPath); }

    QString binPath() const { return m_dir.filePath(QStringLiteral("bin")); }

    void install(const QString& name, bool executable = true)
    {
        QFile script(binPath() + QLatin1Char('/') + name);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' %1 \"$@\" > '%2'\n")
                         .arg(name, startedPath(name))
                         .toLocal8Bit());
        script.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        script.setPermissions(permissions);
    }

    QString startedPath(const QString& name) const
    {
        return m_dir.filePath(name + QStringLiteral(".started"));
    }

    // The name and arguments each stand-in that ran was started with.
    QStringList started() const
    {
        QStringList runs;
        for (const QString& file : QDir(m_dir.path()).entryList({QStringLiteral("*.started")}, QDir::Files)) {
            QFile record(m_dir.filePath(file));
            if (record.open(QIODevice::ReadOnly))
                runs << QString::fromLocal8Bit(record.readAll())
                            .trimmed()
                            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        return runs;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

} // namespace

class LinuxWorkspaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsTheFirstInstalledTool_data()
    {
        QTest::addColumn<bool>("systemInformation");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("notExecutable");
        QTest::addColumn<QString>("expected"); // empty: nothing starts

        QTest::newRow("GNOME monitor first") << false << QStringList{"lxtask", "gnome-system-monitor"}
                                             << QStringList{} << "gnome-system-monitor";
        QTest::newRow("Plasma monitor") << false << QStringList{"plasma-systemmonitor", "mate-system-monitor"}
                                        << QStringList{} << "plasma-systemmonitor";
        QTest::newRow("only the last choice") << false << QStringList{"lxtask"} << QStringList{} << "lxtask";
        QTest::newRow("not executable is not installed")
            << false << QStringList{"xfce4-taskmanager"} << QStringList{"gnome-system-monitor"}
            << "xfce4-taskmanager";
        QTest::newRow("no monitor") << false << QStringList{"top", "htop"} << QStringList{} << QString();
        QTest::newRow("GNOME system details") << true << QStringList{"hardinfo", "gnome-control-center"}
                                              << QStringList{} << "gnome-control-center info-overview";
        QTest::newRow("KDE info centre")
            << true << QStringList{"hardinfo", "kinfocenter"} << QStringList{} << "kinfocenter";
        QTest::newRow("hardinfo") << true << QStringList{"hardinfo", "gnome-system-monitor"} << QStringList{}
                                  << "hardinfo";
        QTest::newRow("no information tool")
            << true << QStringList{"gnome-system-monitor"} << QStringList{} << QString();
    }
    void startsTheFirstInstalledTool()
    {
        QFETCH(bool, systemInformation);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, notExecutable);
        QFETCH(QString, expected);
        StandInPath path;
        for (const QString& name : installed)
            path.install(name);
        for (const QString& name : notExecutable)
            path.install(name, false);

        LinuxWorkspace workspace;
        const int status =
            systemInformation ? workspace.openSystemInformation() : workspace.openSystemMonitor();
        if (expected.isEmpty()) {
            QCOMPARE(status, -ENOENT);
            QTest::qWait(200);
            QCOMPARE(path.started(), QStringList{});
            return;
        }
        QCOMPARE(status, 0);
        QTRY_COMPARE(path.started(), QStringList{expected});
    }

    // The tool runs on its own: the call returns while it is still running, and it
    // outlives nothing of ours.
    void toolsRunDetached()
    {
        StandInPath path;
        QFile script(path.binPath() + QStringLiteral("/gnome-system-monitor"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n/bin/sleep 2\n: > '%1'\n")
                         .arg(path.startedPath("late"))
                         .toLocal8Bit());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QElapsedTimer timer;
        timer.start();
        QCOMPARE(LinuxWorkspace().openSystemMonitor(), 0);
        QVERIFY(timer.elapsed() < 1500);
        QVERIFY(!QFile::exists(path.startedPath("late")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path.startedPath("late")), 10000);
    }
};

QTEST_MAIN(LinuxWorkspaceTest)
#include "test_linux_workspace.moc"
