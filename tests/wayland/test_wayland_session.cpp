// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the real program in a headless sway session (Wayland, swaybar as the tray host,
// no X server, no desktop portal) as an unprivileged user, and checks from outside that
// it stays up, says what this session cannot do, shows its tray item and panel, and keeps
// the machine awake through logind.
#include "DBusMock.h"
#include "LogReader.h"
#include "Logind.h"
#include "app/AppState.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Watches a separately started program through its log, the session bus and the compositor, never
// through its objects. The helpers read one of these sources at a time and give an empty or
// negative result when it cannot answer, so the tests can poll them until the program has caught
// up. TrayItem leads from the registered item to its menu and to the menu's entries, whose ids are
// needed for a click. Both tests put the mocked logind on the bus before they start the program,
// so that its inhibitors are taken there and can be counted.
struct Result
{
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end and returns its standard output. Exit code -1 covers a failed start, a
// crash and a run of more than 10 seconds, so comparing with 0 rules out all of these.
Result run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed while it
        // still runs.
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput()};
}

// Reads the log every 100 ms until a line begins with the prefix. The log is read at least once,
// even with a timeout of 0.
bool waitForLogLine(const LogReader& log, const QString& prefix, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        for (const QString& line : log.lines()) {
            if (line.startsWith(prefix))
                return true;
        }
        // Waits with the event loop running, unlike a plain sleep, so the test's own processes and
        // bus connections go on being served.
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return false;
}

// The items swaybar's StatusNotifierWatcher has registered.
QStringList registeredTrayItems()
{
    QDBusInterface watcher("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher", DBusMock::bus());
    // Without a watcher on the bus the property is invalid and turns into an empty list, which
    // callers treat as "not registered yet".
    return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

// The sway windows (views) of the process, from the compositor's tree.
QList<QJsonObject> swayWindows(qint64 pid)
{
    QList<QJsonObject> windows;
    const Result tree = run("swaymsg", {"-r", "-t", "get_tree"});
    // Walks the tree with a list of nodes still to visit instead of recursion. Failed output from
    // swaymsg parses to an empty object, which yields no windows.
    QList<QJsonObject> pending{QJsonDocument::fromJson(tree.output).object()};
    while (!pending.isEmpty()) {
        const QJsonObject node = pending.takeLast();
        // Nodes without a pid, such as workspaces, read as 0 and so do not match a running
        // process.
        if (node.value("pid").toInteger() == pid)
            windows << node;
        // Floating windows hang under a key of their own; without it the panel, which floats,
        // would not be found.
        for (const char* children : {"nodes", "floating_nodes"}) {
            for (const QJsonValue& child : node.value(children).toArray())
                pending << child.toObject();
        }
    }
    return windows;
}

} // namespace

class WaylandSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsUnderSwayAndKeepsAwake()
    {
        // Confirms the surroundings first: with an X display set, the program could be running on
        // X and the checks below would prove nothing about Wayland.
        QCOMPARE(qEnvironmentVariable("XDG_SESSION_TYPE"), QString("wayland"));
        QVERIFY(qEnvironmentVariableIsEmpty("DISPLAY"));
        auto logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        QVERIFY(logind);
        const QString binary = qEnvironmentVariable("STAYVANE_BINARY");
        LogReader log;

        QProcess stayvane;
        // Passes the program's output on to the test's own, where it helps to explain a failure.
        stayvane.setProcessChannelMode(QProcess::ForwardedChannels);
        stayvane.start(binary, {});
        QVERIFY(stayvane.waitForStarted());
        const qint64 pid = stayvane.processId();

        // The tray item logs the placement line once the application state is up.
        QVERIFY2(waitForLogLine(log, "[INFO] Stayvane initialized") &&
                     waitForLogLine(log, "[INFO] " + AppState::waylandPlacementLimitation),
                 qPrintable(log.lines().join('\n')));
        const QStringList lines = log.lines();
        QVERIFY2(lines.contains("[INFO] Virtual display unavailable: no virtual display can be made on this "
                                "Wayland desktop yet (GNOME Shell or the evdi kernel module can make one)"),
                 qPrintable(lines.join('\n')));

        // The tray item reaches swaybar through StatusNotifierItem, and activating it (a
        // click on the icon) opens the panel as a window of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!registeredTrayItems().isEmpty(), 10000);
        const QString item = registeredTrayItems().first();
        const qsizetype slash = item.indexOf('/');
        QDBusInterface trayItem(item.left(slash), slash >= 0 ? item.mid(slash) : "/StatusNotifierItem",
                                "org.kde.StatusNotifierItem", DBusMock::bus());
        // The two zeros are the click position, which the StatusNotifierItem call requires.
        QVERIFY(trayItem.call("Activate", 0, 0).type() != QDBusMessage::ErrorMessage);
        QTRY_VERIFY_WITH_TIMEOUT(!swayWindows(pid).isEmpty(), 10000);
        const QJsonObject panel = swayWindows(pid).first();
        QCOMPARE(panel.value("name").toString(), QString("Stayvane"));
        QVERIFY2(panel.value("type").toString() == "floating_con", "the fixed-size panel floats");

        // Keep-awake from the command line: logind's idle and lid-switch inhibitors while
        // active, without a virtual display to need a second lid-switch one.
        QCOMPARE(run(binary, {"--activate"}).exitCode, 0);
        QVERIFY(waitForInhibitorCount(2));
        QStringList held;
        // An inhibitor lists what it blocks, who holds it, why, and its mode; indexes 0, 1 and 3
        // are used here.
        for (const QStringList& inhibitor : logindInhibitors()) {
            QCOMPARE(inhibitor.at(1), QString("Stayvane"));
            QCOMPARE(inhibitor.at(3), QString("block"));
            held << inhibitor.at(0);
        }
        // Sorted because the order in which the two were taken does not matter.
        held.sort();
        QCOMPARE(held, (QStringList{"handle-lid-switch", "idle"}));
        QVERIFY(log.contains("[INFO] Activated without a virtual display"));

        QCOMPARE(run(binary, {"--deactivate"}).exitCode, 0);
        QVERIFY(waitForInhibitorCount(0));
        QVERIFY(log.contains("[INFO] Deactivated"));

        QCOMPARE(stayvane.state(), QProcess::Running);
        // Sends the termination signal. A process killed by it would count as crashed, so the
        // normal exit status shows that the program handled the signal and shut down by itself.
        stayvane.terminate();
        QVERIFY(stayvane.waitForFinished(10000));
        QCOMPARE(stayvane.exitStatus(), QProcess::NormalExit);
    }
};

// No GUI application is needed in the test itself, as the windows belong to the program it starts.
QTEST_GUILESS_MAIN(WaylandSessionTest)
#include "test_wayland_session.moc"
