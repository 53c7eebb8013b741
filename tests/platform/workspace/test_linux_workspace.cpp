// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeApp.h"
#include "FakePlatform.h"
#include "LogReader.h"
#include "StandInPath.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "services/WorkspaceService.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

using namespace stayvane;

using test::StandInPath;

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
            // The first tool of the list, installed now and started by a second call, is
            // the marker: once it ran, the first call has had every chance to start one.
            const LinuxWorkspace::Tool& marker = systemInformation
                                                     ? LinuxWorkspace::systemInformationTools()[0]
                                                     : LinuxWorkspace::systemMonitors()[0];
            path.install(QLatin1String(marker.program));
            QCOMPARE(systemInformation ? workspace.openSystemInformation() : workspace.openSystemMonitor(),
                     0);
            QTRY_COMPARE(
                path.started(),
                QStringList{(QStringList{QLatin1String(marker.program)} + marker.arguments).join(' ')});
            return;
        }
        QCOMPARE(status, 0);
        QTRY_COMPARE(path.started(), QStringList{expected});
    }

    // The tool runs on its own: the call returns while the tool is still running.
    void toolsRunDetached()
    {
        StandInPath path;
        path.installScript(QStringLiteral("gnome-system-monitor"),
                           QStringLiteral("/bin/sleep 2\n: > '%1'\n").arg(path.startedPath("late")));

        QCOMPARE(LinuxWorkspace().openSystemMonitor(), 0);
        QVERIFY(!QFile::exists(path.startedPath("late")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path.startedPath("late")), 10000);
    }

    // The Monitor tab's buttons with no such tool installed: the user is told, and the log says so.
    void missingToolIsReported_data()
    {
        QTest::addColumn<bool>("systemInformation");
        QTest::addColumn<QString>("message");
        QTest::newRow("system monitor") << false << "Cannot open a system monitor: none is installed";
        QTest::newRow("system information")
            << true << "Cannot open a system information tool: none is installed";
    }
    void missingToolIsReported()
    {
        QFETCH(bool, systemInformation);
        QFETCH(QString, message);
        StandInPath path;
        path.install("top");
        test::FakeApp app;
        test::FakePlatform& fake = app.fake;
        fake.platform.workspace = std::make_unique<LinuxWorkspace>();
        AppState& state = app.start();
        test::LogReader log;

        if (systemInformation)
            state.workspaceService().openSystemInformation();
        else
            state.workspaceService().openSystemMonitor();

        QCOMPARE(log.lines(), QStringList{"[ERROR] " + message});
        QTRY_COMPARE(fake.notify->posted, (QList<QPair<QString, QString>>{{"Stayvane Error", message}}));
    }
};

QTEST_MAIN(LinuxWorkspaceTest)
#include "test_linux_workspace.moc"
