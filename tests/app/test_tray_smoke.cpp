// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the real program in a private X session with a tray host and a logind mock, and
// drives it the way a user does: click the tray icon, the master switch, every tab, Quit.
#include "DBusMock.h"
#include "EventLoop.h"
#include "FakeApp.h"
#include "FakePlatform.h"
#include "Logind.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"
#include "views/CompactToggleStyle.h"
#include "views/PanelButton.h"
#include "views/PopoverFooterView.h"
#include "views/PopoverTabBar.h"
#include "views/PopoverTabButton.h"
#include "views/PopoverView.h"

#include <QDBusInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace stayvane;
using namespace stayvane::test;

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QRect windowGeometry(const QString& id)
{
    const QString shell = run("xdotool", {"getwindowgeometry", "--shell", id});
    QMap<QString, int> values;
    for (const QString& line : shell.split('\n')) {
        const auto parts = line.split('=');
        if (parts.size() == 2)
            values[parts[0]] = parts[1].toInt();
    }
    return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

// The program's visible windows called "Stayvane": the tray icon and, while open, the panel.
QList<QRect> visibleWindows(qint64 pid)
{
    QList<QRect> windows;
    const QString ids =
        run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "^Stayvane$"});
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
        windows << windowGeometry(id);
    return windows;
}

std::optional<QRect> findWindow(qint64 pid, bool panel, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        for (const QRect& window : visibleWindows(pid)) {
            if ((window.width() == PopoverView::panelWidth) == panel)
                return window;
        }
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

void click(const QPoint& point)
{
    run("xdotool",
        {"mousemove", "--sync", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

void clickButton(const QPoint& point, int button)
{
    run("xdotool", {"mousemove", "--sync", QString::number(point.x()), QString::number(point.y()), "click",
                    QString::number(button)});
}

uint remainingSeconds()
{
    QDBusInterface control("org.stayvane.Stayvane", "/org/stayvane/Stayvane1", "org.stayvane.Stayvane1",
                           QDBusConnection::sessionBus());
    return control.property("RemainingSeconds").toUInt();
}

QString artifactsDir()
{
    QDir().mkpath(STAYVANE_ARTIFACTS_DIR);
    return STAYVANE_ARTIFACTS_DIR;
}

QImage screenshot(const QString& name)
{
    const QString path = artifactsDir() + "/" + name + ".png";
    run("import", {"-window", "root", path});
    return QImage(path);
}

// Pixels of a region that look different in two pictures of the screen.
int changedPixels(const QImage& before, const QImage& after, const QRect& region)
{
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x)
            count += std::abs(qGray(before.pixel(x, y)) - qGray(after.pixel(x, y))) > 96;
    }
    return count;
}

// Pixels in a region of the screen that differ clearly from its top-left corner, which
// shows the background: what has been painted there.
int inkPixels(const QImage& screen, const QRect& region)
{
    const QColor background = screen.pixelColor(region.topLeft());
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                    qAbs(c.blue() - background.blue()) >
                96)
                ++count;
        }
    }
    return count;
}

} // namespace

class TraySmokeTest : public QObject
{
    Q_OBJECT

    // The same panel content laid out in this process, off screen, to learn where its
    // controls are: same code, same fonts, same style as the program's.
    FakeApp m_app;
    std::unique_ptr<PopoverView> m_layout;

    QPoint centreOf(const QWidget& widget) const
    {
        return widget.mapTo(m_layout.get(), widget.rect().center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_layout = std::make_unique<PopoverView>(m_app.start());
        m_layout->setAttribute(Qt::WA_DontShowOnScreen);
        m_layout->show();
        m_layout->resize(m_layout->sizeHint());
        QVERIFY(waitForEventLoopTurns());
    }

    void trayIconPanelMasterSwitchAndQuit()
    {
        auto logind = startLogind();
        QVERIFY(logind);

        QProcess stayvane;
        stayvane.setProcessChannelMode(QProcess::ForwardedChannels);
        stayvane.start(qEnvironmentVariable("STAYVANE_BINARY"), {});
        QVERIFY(stayvane.waitForStarted());
        const qint64 pid = stayvane.processId();

        const auto icon = findWindow(pid, false);
        QVERIFY2(icon, "the tray icon did not show");
        // The empty cup, once it is drawn at all.
        QImage screen;
        QVERIFY2(
            QTest::qWaitFor([&] { return inkPixels(screen = screenshot("tray-idle"), *icon) >= 10; }, 10000),
            "the tray icon was never drawn");
        const QImage emptyCup = screen;

        click(icon->center());
        std::optional<QRect> panel;
        // Waits for the panel in its place; the checks below say what was last seen.
        const bool placed = QTest::qWaitFor(
            [&] {
                panel = findWindow(pid, true, 0);
                return panel && panel->height() >= 460 && panel->height() <= 520 &&
                       panel->top() > icon->bottom();
            },
            10000);
        QVERIFY2(panel, "clicking the tray icon did not open the panel");
        QVERIFY(panel->height() >= 460 && panel->height() <= 520);
        QVERIFY2(panel->top() > icon->bottom(), "the panel opens below an icon at the top of the screen");
        QVERIFY(placed);
        QVERIFY2(
            QTest::qWaitFor([&] { return inkPixels(screenshot("panel-awake-idle"), *panel) > 1000; }, 10000),
            "the panel was never drawn");

        // Master switch on: logind lists our idle and lid-switch inhibitors and the cup fills.
        const auto* master = m_layout->findChild<CompactToggleStyle*>("masterSwitch");
        QVERIFY(master);
        click(panel->topLeft() + centreOf(*master));
        QVERIFY(waitForInhibitorCount(2));
        QStringList held;
        for (const QStringList& inhibitor : logindInhibitors()) {
            QCOMPARE(inhibitor.at(1), QString("Stayvane"));
            held << inhibitor.at(0);
        }
        held.sort();
        QCOMPARE(held, (QStringList{"handle-lid-switch", "idle"}));
        QDeadlineTimer filled(5000);
        while (changedPixels(emptyCup, screen = screenshot("tray-active"), *icon) < 20 &&
               !filled.hasExpired())
            QTest::qWait(200);
        QVERIFY2(changedPixels(emptyCup, screen, *icon) >= 20, "the tray icon did not turn to the full cup");
        screenshot("panel-awake-active");

        // Every tab, as the user sees it.
        const auto& buttons = m_layout->tabBar().buttons();
        for (int i = 1; i < buttons.size(); ++i) {
            const QImage before = screenshot("panel-" + rawValue(buttons[i]->tab()));
            click(panel->topLeft() + centreOf(*buttons[i]));
            QVERIFY(QTest::qWaitFor(
                [&] { return screenshot("panel-" + rawValue(buttons[i]->tab())) != before; }, 10000));
        }
        // Back on the first tab the panel has its first height again.
        click(panel->topLeft() + centreOf(*buttons[0]));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto current = findWindow(pid, true, 0);
                return current && current->height() == panel->height();
            },
            10000));

        // Quit, measured from the panel's bottom since the height follows the tab.
        const QPoint quit = centreOf(m_layout->footer().quitButton());
        const QRect current = findWindow(pid, true).value_or(*panel);
        click(QPoint(current.left() + quit.x(), current.bottom() - (m_layout->height() - 1 - quit.y())));
        QVERIFY2(stayvane.waitForFinished(10000), "Quit did not end the program");
        QCOMPARE(stayvane.exitStatus(), QProcess::NormalExit);
        QCOMPARE(stayvane.exitCode(), 0);
        QVERIFY(waitForInhibitorCount(0));
    }

    // On an XEmbed tray: a middle click switches keep-awake on and off, and the right-click
    // menu's items work from the keyboard.
    void middleClickAndMenuOnTheIcon()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        // Settings of its own: the run before quit while active, which this one would resume.
        QTemporaryDir config;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", config.path());
        QProcess stayvane;
        stayvane.setProcessEnvironment(environment);
        stayvane.setProcessChannelMode(QProcess::ForwardedChannels);
        stayvane.start(qEnvironmentVariable("STAYVANE_BINARY"), {});
        QVERIFY(stayvane.waitForStarted());
        const qint64 pid = stayvane.processId();
        const auto icon = findWindow(pid, false);
        QVERIFY2(icon, "the tray icon did not show");
        QVERIFY(QTest::qWaitFor([&] { return inkPixels(screenshot("tray-idle"), *icon) >= 10; }, 10000));

        // Keep-awake holds logind's idle inhibitor (with the virtual display's lid-switch one).
        const auto keptAwake = [] {
            return QTest::qWaitFor(
                [] {
                    const auto inhibitors = logindInhibitors();
                    return std::any_of(
                        inhibitors.begin(), inhibitors.end(),
                        [](const QStringList& inhibitor) { return inhibitor.at(0) == "idle"; });
                },
                10000);
        };
        clickButton(icon->center(), 2);
        QVERIFY(keptAwake());
        QVERIFY2(!findWindow(pid, true, 0), "a middle click leaves the panel closed");
        // Elsewhere on the icon: at the same spot, a quick second click is a double click.
        clickButton(icon->center() + QPoint(icon->width() / 4, icon->height() / 4), 2);
        QVERIFY(waitForInhibitorCount(0));

        // Clicks follow each other on different spots, so that none is taken for a double click.
        int menuClicks = 0;
        const auto openMenu = [&] {
            const auto current = findWindow(pid, false);
            if (!current)
                return false;
            const int shift = ++menuClicks % 2 ? -current->width() / 4 : current->width() / 4;
            clickButton(current->center() + QPoint(shift, 0), 3);
            return QTest::qWaitFor([&] { return visibleWindows(pid).size() == 2; }, 10000);
        };
        QVERIFY2(openMenu(), "a right click did not open the menu");
        screenshot("tray-menu");
        run("xdotool", {"key", "Down", "Return"}); // Keep Awake
        QVERIFY(keptAwake());
        QCOMPARE(remainingSeconds(), 0u);

        QVERIFY(openMenu());
        run("xdotool", {"key", "Down", "Down", "Right"}); // Keep Awake For
        QVERIFY(QTest::qWaitFor([&] { return visibleWindows(pid).size() == 3; }, 10000));
        screenshot("tray-menu-durations");
        run("xdotool", {"key", "Down", "Return"}); // 1 h
        QVERIFY(QTest::qWaitFor([&] { return remainingSeconds() > 3590; }, 10000));
        QVERIFY(remainingSeconds() <= 3600);
        QVERIFY(keptAwake());

        stayvane.terminate();
        QVERIFY(stayvane.waitForFinished(10000));
        QVERIFY(waitForInhibitorCount(0));
    }
};

QTEST_MAIN(TraySmokeTest)
#include "test_tray_smoke.moc"
