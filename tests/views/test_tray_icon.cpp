// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeApp.h"
#include "LogReader.h"
#include "core/ActivationTimer.h"
#include "core/AppState.h"
#include "views/PanelWindow.h"
#include "views/PopoverView.h"
#include "views/ToolTipMarkup.h"
#include "views/TrayHint.h"
#include "views/TrayIcon.h"
#include "views/TrayToolTip.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

using namespace stayvane;
using test::FakeApp;
using namespace std::chrono_literals;

namespace {

constexpr auto shortWait = 50ms;

TrayHosts hostsNamed(const QString& name)
{
    return {name == "sni" || name == "both", name == "xembed" || name == "both"};
}

// Waits past the tray wait: a window that was going to open has opened by then.
void waitPastTheTrayWait()
{
    bool passed = false;
    QTimer::singleShot(shortWait * 4, [&passed] { passed = true; });
    QTRY_VERIFY(passed);
}

// The lines a word-wrapped label breaks its text into at a width.
QStringList wrappedLines(const QLabel& label, int width)
{
    QStringList lines;
    for (const QString& paragraph : label.text().split('\n')) {
        QTextLayout layout(paragraph, label.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace

class TrayIconTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconFollowsTheActiveState()
    {
        FakeApp app;
        AppState& state = app.start();
        TrayIcon extra(state, *app.fake.trayHosts);
        QCOMPARE(extra.iconSymbol(), QString("cup.and.saucer"));
        QVERIFY(!extra.trayIcon()->icon().isNull());

        state.activate();
        QCOMPARE(extra.iconSymbol(), QString("cup.and.saucer")); // the announcement comes first
        QTRY_COMPARE(extra.iconSymbol(), QString("cup.and.saucer.fill"));
        state.deactivate();
        QTRY_COMPARE(extra.iconSymbol(), QString("cup.and.saucer"));
    }

    void clicksOpenAndCloseOnePanel()
    {
        FakeApp app;
        AppState& state = app.start();
        TrayIcon extra(state, *app.fake.trayHosts);
        QVERIFY(!extra.panel());

        extra.togglePanel();
        PanelWindow* panel = extra.panel();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->width(), 320);
        QVERIFY(panel->height() >= 460 && panel->height() <= 520);
        QCOMPARE(panel->windowTitle(), QString("Stayvane"));

        // The tab survives closing and opening; the same panel comes back.
        panel->popoverView().setSelectedTab(PopoverTab::monitor);
        extra.togglePanel();
        QVERIFY(!panel->isVisible());
        extra.togglePanel();
        QCOMPARE(extra.panel(), panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->popoverView().selectedTab(), PopoverTab::monitor);

        QTest::keyClick(panel, Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
    }

    // The menu switches keep-awake, activates it for a while, opens the panel and quits;
    // the check follows the state however it changed.
    void menuSwitchesKeepAwakeOpensAndQuits()
    {
        FakeApp app;
        AppState& state = app.start();
        TrayIcon extra(state, *app.fake.trayHosts);
        const auto texts = [](const QMenu& menu) {
            QStringList result;
            for (QAction* action : menu.actions()) {
                if (!action->isSeparator())
                    result << action->text();
            }
            return result;
        };
        QCOMPARE(texts(extra.menu()), (QStringList{"Keep Awake", "Keep Awake For", "Open Stayvane", "Quit"}));
        QCOMPARE(texts(extra.keepAwakeForMenu()), (QStringList{"30 min", "1 h", "2 h", "4 h", "Until…"}));
        QAction& keepAwake = extra.keepAwakeAction();
        QVERIFY(keepAwake.isCheckable() && !keepAwake.isChecked());

        keepAwake.trigger();
        QVERIFY(state.reasons().isActive());
        QVERIFY(keepAwake.isChecked());
        QVERIFY(!state.activationTimer().isRunning());
        keepAwake.trigger();
        QVERIFY(!state.reasons().isActive());
        QVERIFY(!keepAwake.isChecked());

        // Switched elsewhere, the check follows.
        state.activate();
        QTRY_VERIFY(keepAwake.isChecked());
        state.deactivate();
        QTRY_VERIFY(!keepAwake.isChecked());

        // A refused activation leaves it unchecked.
        app.fake.display->createFails = true;
        state.setVirtualDisplayOnActivation(true);
        keepAwake.trigger();
        QVERIFY(!state.reasons().isActive());
        QVERIFY(!keepAwake.isChecked());
        app.fake.display->createFails = false;

        extra.keepAwakeForMenu().actions().at(2)->trigger(); // 2 h
        QVERIFY(state.reasons().isActive());
        QTRY_VERIFY(keepAwake.isChecked());
        const auto remaining = state.activationTimer().remaining();
        QVERIFY(remaining && *remaining > 7190s && *remaining <= 7200s);

        extra.keepAwakeForMenu().actions().last()->trigger(); // Until… is picked in the panel
        QVERIFY(extra.panel() && extra.panel()->isVisible());
        QCOMPARE(extra.panel()->popoverView().selectedTab(), PopoverTab::awake);

        const QList<QAction*> actions = extra.menu().actions();
        QAction* quit = actions.last();
        test::LogReader log;
        QTimer::singleShot(0, quit, &QAction::trigger);
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(log.contains("[INFO] Deactivated"));
        QVERIFY(app.fake.power->held.empty());
    }

    void middleClickTogglesKeepAwake()
    {
        FakeApp app;
        AppState& state = app.start();
        TrayIcon extra(state, *app.fake.trayHosts);

        Q_EMIT extra.trayIcon()->activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(state.reasons().isActive());
        QVERIFY(!extra.panel()); // the panel stays closed
        Q_EMIT extra.trayIcon()->activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(!state.reasons().isActive());
    }

    // The icon follows the tray hosts as they come and go: while none shows it, the panel
    // is a window with the hint; a host that shows it closes the window into the icon.
    // Qt serves the kind of host that runs when the icon is made, so a host of the other
    // kind alone does not show it.
    void followsTrayHosts_data()
    {
        QTest::addColumn<QStringList>("hosts");    // reported one after the other
        QTest::addColumn<QStringList>("expected"); // "tray" or "window" after each
        QTest::newRow("StatusNotifierItem host comes late")
            << QStringList{"none", "sni"} << QStringList{"window", "tray"};
        QTest::newRow("XEmbed tray comes late")
            << QStringList{"none", "xembed"} << QStringList{"window", "tray"};
        QTest::newRow("host goes and comes back")
            << QStringList{"sni", "none", "sni", "none"} << QStringList{"tray", "window", "tray", "window"};
        QTest::newRow("only the other kind of host")
            << QStringList{"xembed", "sni", "both", "sni"} << QStringList{"tray", "window", "tray", "window"};
    }

    void followsTrayHosts()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QStringList, expected);
        FakeApp app;
        app.fake.trayHosts->answersAtOnce = false;
        AppState& state = app.start();
        TrayIcon extra(state, *app.fake.trayHosts, nullptr, shortWait);
        // Made once a host runs, not before.
        bool anyHost = false;
        for (int i = 0; i < hosts.size(); ++i) {
            app.fake.trayHosts->set(hostsNamed(hosts[i]));
            anyHost = anyHost || hosts[i] != "none";
            QCOMPARE(extra.trayIcon() != nullptr, anyHost);
            if (expected[i] == "tray") {
                QVERIFY2(!extra.isWithoutTray(), qPrintable(hosts[i]));
                QVERIFY(!extra.panel() || !extra.panel()->isVisible());
                continue;
            }
            QTRY_VERIFY2(extra.isWithoutTray(), qPrintable(hosts[i]));
            PanelWindow* window = extra.panel();
            QVERIFY(window && window->isVisible());
            QCOMPARE(window->mode(), PanelWindow::Mode::window);
            QVERIFY(window->notice() && window->notice()->text().startsWith("No system tray found"));
        }
        // The hint is sent once however often the tray goes.
        QCOMPARE(app.fake.notify->posted.size(), 1);
        QVERIFY(app.fake.notify->posted.first().second.startsWith("No system tray found"));
    }

    // At start and whenever the tray goes, its host gets a moment: one that is back by
    // then (a desktop shell restarting) brings up no window.
    void hostBackWithinTheWaitOpensNoWindow()
    {
        FakeApp app;
        app.fake.trayHosts->answersAtOnce = false;
        AppState& state = app.start();
        TrayIcon extra(state, *app.fake.trayHosts, nullptr, shortWait * 2);
        app.fake.trayHosts->set(hostsNamed("none"));
        app.fake.trayHosts->set(hostsNamed("sni"));
        app.fake.trayHosts->set(hostsNamed("none"));
        app.fake.trayHosts->set(hostsNamed("sni"));
        waitPastTheTrayWait();
        QVERIFY(!extra.isWithoutTray());
        QVERIFY(!extra.panel());
        QVERIFY(app.fake.notify->posted.isEmpty());
    }

    // Where nothing is drawn there is no tray to wait for: the icon is made at once and the
    // panel never becomes a window.
    void withoutADisplayNothingIsAwaited()
    {
        FakeApp app;
        app.fake.trayHosts->display = false;
        app.fake.trayHosts->hosts = hostsNamed("none");
        AppState& state = app.start();
        TrayIcon extra(state, *app.fake.trayHosts, nullptr, shortWait);
        QVERIFY(extra.trayIcon());
        QVERIFY(!app.fake.trayHosts->handler);
        waitPastTheTrayWait();
        QVERIFY(!extra.isWithoutTray());
        QVERIFY(!extra.panel());
    }

    // Each command of the hint stays on one line of the window however the text wraps.
    void hintKeepsEachCommandOnOneLine_data()
    {
        QTest::addColumn<QStringList>("desktop");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("GNOME") << QStringList{"GNOME"}
                               << QStringList{"gnome-shell-extension-appindicator", "stayvane --show"};
        QTest::newRow("KDE") << QStringList{"KDE"} << QStringList{"stayvane --show"};
        QTest::newRow("other") << QStringList{"XFCE"} << QStringList{"stayvane --show"};
    }

    void hintKeepsEachCommandOnOneLine()
    {
        QFETCH(QStringList, desktop);
        QFETCH(QStringList, commands);
        FakeApp app;
        AppState& state = app.start();
        PanelWindow window(state, PanelWindow::Mode::window, trayHint(desktop));
        window.open({});
        const QLabel& notice = *window.notice();
        // Every width down to the longest command's own, the panel's among them.
        int narrowest = 0;
        for (const QString& command : commands) {
            QVERIFY2(notice.text().contains(command), qPrintable(command));
            narrowest = std::max(narrowest, notice.fontMetrics().horizontalAdvance(command));
        }
        for (int width = notice.contentsRect().width(); width > narrowest; width -= 3) {
            const QStringList lines = wrappedLines(notice, width);
            for (const QString& command : commands)
                QVERIFY2(lines.contains(command),
                         qPrintable(QString::number(width) + ": " + lines.join('|')));
        }
    }

    void toolTipTexts_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<qint64>("secondsLeft"); // -1: not timed
        QTest::addColumn<QString>("expected");
        QTest::newRow("idle") << "Idle" << qint64(-1) << "Stayvane: Idle";
        QTest::newRow("active") << "Active" << qint64(-1) << "Stayvane: Active";
        QTest::newRow("timed") << "Active" << qint64(89 * 60) << "Stayvane: Active — 1:29 left";
        QTest::newRow("rounded up to the minute")
            << "Active" << qint64(89 * 60 + 1) << "Stayvane: Active — 1:30 left";
        QTest::newRow("last minute") << "Active" << qint64(59) << "Stayvane: Active — 0:01 left";
        QTest::newRow("hours") << "Active" << qint64(4 * 3600) << "Stayvane: Active — 4:00 left";
        QTest::newRow("beyond a day")
            << "Active" << qint64(30 * 3600 + 5 * 60) << "Stayvane: Active — 30:05 left";
    }

    void toolTipTexts()
    {
        QFETCH(QString, summary);
        QFETCH(qint64, secondsLeft);
        QFETCH(QString, expected);
        const auto remaining =
            secondsLeft < 0 ? std::nullopt : std::optional(std::chrono::seconds(secondsLeft));
        QCOMPARE(trayToolTip(summary, remaining), expected);
        // The next update comes when the minute shown changes: not later, and not long before.
        if (remaining && secondsLeft > 60) {
            const auto wait = untilTimeLeftChanges(*remaining);
            QVERIFY(wait >= 1s && wait <= 60s);
            QVERIFY(trayToolTip(summary, *remaining - wait) != expected);
            QCOMPARE(trayToolTip(summary, *remaining - wait + 1s), expected);
        }
    }

    // Names in the tooltip come from outside: a host that reads markup, and Qt's own tooltip
    // guessing from the text, both show the text as it reads, never loading an image.
    void toolTipMarkupShowsThePlainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Stayvane: Active — Firefox is playing";
        QTest::newRow("an image") << R"(Stayvane: Active — <img src="/dev/zero"> is playing)";
        QTest::newRow("an ampersand only") << "Stayvane: Active — Tom & Jerry is playing";
        QTest::newRow("an entity") << "Stayvane: Active — &lt;b&gt; is playing";
        QTest::newRow("a closing bracket only") << "Stayvane: Active — a > b is playing";
    }

    void toolTipMarkupShowsThePlainText()
    {
        QFETCH(QString, text);
        const QString given = toolTipMarkup(text);
        QTextDocument shown;
        if (Qt::mightBeRichText(given))
            shown.setHtml(given);
        else
            shown.setPlainText(given);
        QCOMPARE(shown.toPlainText(), text);
        QVERIFY(!given.contains("<img"));
    }

    void toolTipFollowsTheState()
    {
        FakeApp app;
        AppState& state = app.start();
        TrayIcon extra(state, *app.fake.trayHosts);
        QCOMPARE(extra.trayIcon()->toolTip(), QString("Stayvane: Idle"));

        state.activateFor(90min);
        QTRY_COMPARE(extra.trayIcon()->toolTip(), QString("Stayvane: Active — 1:30 left"));
        state.activate(); // no change: still timed
        state.activateFor(ActivationDuration());
        QTRY_COMPARE(extra.trayIcon()->toolTip(), QString("Stayvane: Active"));
        // The whole reason, however long: the header has room for its start only.
        const quint64 hold = state.holdWhile("rsync --archive /home/me/photos /mnt/backup is running");
        QTRY_COMPARE(extra.trayIcon()->toolTip(),
                     QString("Stayvane: Active — rsync --archive /home/me/photos /mnt/backup is running"));
        state.releaseHold(hold);
        state.deactivate();
        QTRY_COMPARE(extra.trayIcon()->toolTip(), QString("Stayvane: Idle"));
    }
};

QTEST_MAIN(TrayIconTest)
#include "test_tray_icon.moc"
