// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeApp.h"
#include "LogReader.h"
#include "app/AppState.h"
#include "app/MenuBarExtra.h"
#include "app/PanelWindow.h"
#include "views/PopoverView.h"

#include <QAction>
#include <QTest>
#include <QTimer>

using namespace stayvane;
using test::FakeApp;

class MenuBarExtraTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The plain comparison right after activate() still sees the empty cup, because the icon is
    // updated only once events are processed. Turning it into a waiting check would lose that
    // ordering.
    void iconFollowsTheActiveState()
    {
        FakeApp app;
        AppState& state = app.start();
        MenuBarExtra extra(state);
        QCOMPARE(extra.iconSymbol(), QString("cup.and.saucer"));
        QVERIFY(!extra.trayIcon().icon().isNull());

        state.activate();
        QCOMPARE(extra.iconSymbol(), QString("cup.and.saucer")); // the announcement comes first
        QTRY_COMPARE(extra.iconSymbol(), QString("cup.and.saucer.fill"));
        state.deactivate();
        QTRY_COMPARE(extra.iconSymbol(), QString("cup.and.saucer"));
    }

    // The panel is created by the first toggle, so panel() is null until then. Later toggles hide
    // and show that same object, which is how the selected tab is kept.
    void clicksOpenAndCloseOnePanel()
    {
        FakeApp app;
        AppState& state = app.start();
        MenuBarExtra extra(state);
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

        // Escape has to hide the panel just as a toggle does.
        QTest::keyClick(panel, Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
    }

    void menuOffersOpenAndQuit()
    {
        FakeApp app;
        AppState& state = app.start();
        MenuBarExtra extra(state);
        QStringList texts;
        QList<QAction*> actions;
        for (QAction* action : extra.menu().actions()) {
            if (!action->isSeparator()) {
                texts << action->text();
                actions << action;
            }
        }
        QCOMPARE(texts, (QStringList{"Open Stayvane", "Quit"}));

        actions[0]->trigger();
        QVERIFY(extra.panel() && extra.panel()->isVisible());
        actions[0]->trigger(); // opening an open panel keeps it open
        QVERIFY(extra.panel()->isVisible());

        state.activate();
        test::LogReader log;
        QTimer::singleShot(0, actions[1], &QAction::trigger);
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(log.contains("[INFO] Deactivated"));
        QVERIFY(app.fake.power->held.empty());
    }
};

QTEST_MAIN(MenuBarExtraTest)
#include "test_menu_bar_extra.moc"
