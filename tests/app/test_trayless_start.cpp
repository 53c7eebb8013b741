// SPDX-License-Identifier: GPL-3.0-or-later

// The real program in a private X session without a tray host: the panel opens as a
// normal window listed in the taskbar, a notification says how to get a tray icon,
// closing the window keeps the program running, "stayvane --show" brings it back, and a
// tray host started later takes over.
#include "DBusMock.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <X11/Xlib.h>

using namespace stayvane::test;

namespace {

constexpr int panelWidth = 320;

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

int windowWidth(const QString& id)
{
    for (const QString& line : run("xdotool", {"getwindowgeometry", "--shell", id}).split('\n')) {
        if (line.startsWith("WIDTH="))
            return line.mid(6).toInt();
    }
    return 0;
}

// The program's visible windows called "Stayvane" that are (or are not) the panel.
QStringList visibleWindows(qint64 pid, bool panel)
{
    QStringList found;
    const QString ids =
        run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "^Stayvane$"});
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
        if ((windowWidth(id) == panelWidth) == panel)
            found << id;
    }
    return found;
}

QString windowProperty(const QString& window, const QString& name)
{
    return run("xprop", {"-id", window, name});
}

// What a window manager sends when the user closes a window.
void askToClose(const QString& window)
{
    Display* display = XOpenDisplay(nullptr);
    QVERIFY(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.toULong();
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window.toULong(), False, NoEventMask, &event);
    XCloseDisplay(display);
}

void showPanel()
{
    QProcess show;
    show.start(qEnvironmentVariable("STAYVANE_BINARY"), {"--show"});
    QVERIFY(show.waitForFinished(10000));
    QCOMPARE(show.exitCode(), 0);
}

} // namespace

class TraylessStartTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void panelStandsInForTheTray()
    {
        auto notifications = DBusMock::startTemplate("notification_daemon", "org.freedesktop.Notifications");
        QVERIFY(notifications);

        QProcess stayvane;
        stayvane.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CURRENT_DESKTOP", "GNOME");
        stayvane.setProcessEnvironment(environment);
        stayvane.start(qEnvironmentVariable("STAYVANE_BINARY"), {});
        QVERIFY(stayvane.waitForStarted());
        const qint64 pid = stayvane.processId();

        // A window titled "Stayvane", framed and listed in the taskbar.
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(pid, true).size(), 1, 20000);
        const QString window = visibleWindows(pid, true).first();
        QCOMPARE(windowProperty(window, "WM_NAME"), QString("WM_NAME(STRING) = \"Stayvane\""));
        QVERIFY2(!windowProperty(window, "_NET_WM_STATE").contains("SKIP_TASKBAR"),
                 qPrintable(windowProperty(window, "_NET_WM_STATE")));

        // Said once as a notification, with the way to a tray icon on GNOME.
        const auto hints = [&notifications] {
            QStringList bodies;
            for (const QVariantList& call : notifications->methodCalls("Notify"))
                bodies << call.value(4).toString();
            return bodies.filter("AppIndicator");
        };
        QTRY_COMPARE_WITH_TIMEOUT(hints().size(), 1, 10000);

        // Closing the window leaves the program running; --show opens it again.
        askToClose(window);
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(pid, true).isEmpty(), 10000);
        QCOMPARE(stayvane.state(), QProcess::Running);
        showPanel();
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(pid, true).size(), 1, 10000);

        // A tray host started now takes over: the icon shows and the window goes.
        QProcess trayer;
        trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                                "--heighttype", "pixel", "--height", "32", "--SetDockType", "true",
                                "--transparent", "false", "--tint", "0x808080"});
        QVERIFY(trayer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows(pid, false).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(pid, true).isEmpty(), 20000);

        // From now on the panel is the tray's frameless popup.
        showPanel();
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(pid, true).size(), 1, 10000);
        const QString popup = visibleWindows(pid, true).first();
        QVERIFY2(windowProperty(popup, "_NET_WM_STATE").contains("SKIP_TASKBAR"),
                 qPrintable(windowProperty(popup, "_NET_WM_STATE")));
        QCOMPARE(hints().size(), 1);

        stayvane.terminate();
        QVERIFY(stayvane.waitForFinished(10000));
        trayer.terminate();
        trayer.waitForFinished(5000);
    }
};

QTEST_MAIN(TraylessStartTest)
#include "test_trayless_start.moc"
