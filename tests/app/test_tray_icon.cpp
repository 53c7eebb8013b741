// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeApp.h"
#include "LogReader.h"
#include "core/ActivationTimer.h"
#include "core/AppState.h"
#include "views/PanelWindow.h"
#include "views/PopoverView.h"
#include "views/ToolTipMarkup.h"
#include "views/TrayIcon.h"
#include "views/TrayToolTip.h"

#include <QAction>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

using namespace stayvane;
using test::FakeApp;
using namespace std::chrono_literals;

class TrayIconTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconFollowsTheActiveState()
    {
        FakeApp app;
        AppState& state = app.start();
        TrayIcon extra(state);
        QCOMPARE(extra.iconSymbol(), QString("cup.and.saucer"));
        QVERIFY(!extra.trayIcon().icon().isNull());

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
        TrayIcon extra(state);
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
        TrayIcon extra(state);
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
        QVERIFY(state.isActive());
        QVERIFY(keepAwake.isChecked());
        QVERIFY(!state.activationTimer().isRunning());
        keepAwake.trigger();
        QVERIFY(!state.isActive());
        QVERIFY(!keepAwake.isChecked());

        // Switched elsewhere, the check follows.
        state.activate();
        QTRY_VERIFY(keepAwake.isChecked());
        state.deactivate();
        QTRY_VERIFY(!keepAwake.isChecked());

        // A refused activation leaves it unchecked.
        app.fake.display->createFails = true;
        keepAwake.trigger();
        QVERIFY(!state.isActive());
        QVERIFY(!keepAwake.isChecked());
        app.fake.display->createFails = false;

        extra.keepAwakeForMenu().actions().at(2)->trigger(); // 2 h
        QVERIFY(state.isActive());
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
        TrayIcon extra(state);

        Q_EMIT extra.trayIcon().activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(state.isActive());
        QVERIFY(!extra.panel()); // the panel stays closed
        Q_EMIT extra.trayIcon().activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(!state.isActive());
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
    void toolTipMarkup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Stayvane: Active — Firefox is playing";
        QTest::newRow("an image") << R"(Stayvane: Active — <img src="/dev/zero"> is playing)";
        QTest::newRow("an ampersand only") << "Stayvane: Active — Tom & Jerry is playing";
        QTest::newRow("an entity") << "Stayvane: Active — &lt;b&gt; is playing";
        QTest::newRow("a closing bracket only") << "Stayvane: Active — a > b is playing";
    }

    void toolTipMarkup()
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
        TrayIcon extra(state);
        QCOMPARE(extra.trayIcon().toolTip(), QString("Stayvane: Idle"));

        state.activateFor(90min);
        QTRY_COMPARE(extra.trayIcon().toolTip(), QString("Stayvane: Active — 1:30 left"));
        state.activate(); // no change: still timed
        state.activateFor(ActivationDuration());
        QTRY_COMPARE(extra.trayIcon().toolTip(), QString("Stayvane: Active"));
        state.deactivate();
        QTRY_COMPARE(extra.trayIcon().toolTip(), QString("Stayvane: Idle"));
    }
};

QTEST_MAIN(TrayIconTest)
#include "test_tray_icon.moc"
