// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeApp.h"
#include "Named.h"
#include "core/AppState.h"
#include "services/SystemMonitorService.h"
#include "views/AwakeTabView.h"
#include "views/CompactToggleStyle.h"
#include "views/HeaderCard.h"
#include "views/OptionRow.h"
#include "views/PopoverHeaderView.h"
#include "views/PopoverView.h"
#include "views/PowerConditionsView.h"
#include "views/TextLabel.h"

#include <QSpinBox>
#include <QStyle>
#include <QTest>

using namespace stayvane;
using test::FakeApp;
using test::named;

// Checks how a view of power conditions and the status texts of a panel follow the state that
// FakeApp builds. A test sets up the fakes, calls start(), builds its views on the returned
// AppState, then clicks or calls setters. Values in the state are compared directly after an
// action, while texts and switches that change afterwards are polled with the QTRY macros, because
// the views catch up through the event loop. The metatype declaration lets a PowerSourceState
// travel as a column of a data-driven test.
Q_DECLARE_METATYPE(PowerSourceState)

// The Automatic section's power rows, and the panel naming what keeps the machine awake.
class PowerConditionsViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows write the settings; the spin box sets the limit, also while it is off.
    void rowsChangeTheConditions()
    {
        // Declared before the view, so it is destroyed after it: the view holds on to a state that
        // belongs to the app.
        FakeApp app;
        AppState& state = app.start();
        PowerConditionsView view(state);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.lowBatteryRow().titleLabel().text(), "Stop below 20 % battery");
        QVERIFY(!view.mainsRow().toggle().isOn());
        QVERIFY(!view.lowBatteryRow().toggle().isOn());

        QTest::mouseClick(&view.mainsRow().toggle(), Qt::LeftButton);
        // The click reaches the state synchronously, but the switch is redrawn from the state
        // later, hence the plain check here and the retry below.
        QVERIFY(state.powerConditions().onlyOnMainsPower);
        QTRY_VERIFY(view.mainsRow().toggle().isOn());

        // One Up key moves the limit from 20 to 25, a step of 5. The row's switch is still off, so
        // the stored limit is 25 while stopBelowPercent() stays 0; turning the switch on then
        // yields 25.
        view.lowBatteryPercent().setFocus();
        QTest::keyClick(&view.lowBatteryPercent(), Qt::Key_Up);
        QCOMPARE(state.powerConditions().lowBatteryPercent, 25);
        QCOMPARE(state.powerConditions().stopBelowPercent(), 0);
        QTRY_COMPARE(view.lowBatteryRow().titleLabel().text(), "Stop below 25 % battery");
        QTest::mouseClick(&view.lowBatteryRow().toggle(), Qt::LeftButton);
        QCOMPARE(state.powerConditions().stopBelowPercent(), 25);
        // The limit has to arrive in the reasons as well, not just in the stored conditions.
        QCOMPARE(state.reasons().stopBelowPercent(), 25);
        QCOMPARE(view.lowBatteryPercent().minimum(), 5);
        QCOMPARE(view.lowBatteryPercent().maximum(), 95);
    }

    void subtitlesSayWhatTheConditionsDo_data()
    {
        QTest::addColumn<PowerSourceState>("power");
        QTest::addColumn<QString>("mains");
        QTest::addColumn<QString>("lowBattery");

        const QString pauses = "Automatic rows pause on battery";
        const QString stops = "Also ends your own keep-awake";
        QTest::newRow("on mains") << PowerSourceState{true, false, 60.0} << pauses << stops;
        QTest::newRow("on battery above the limit")
            << PowerSourceState{true, true, 60.0} << "On battery: automatic rows paused" << stops;
        QTest::newRow("on battery below the limit")
            << PowerSourceState{true, true, 14.6} << "On battery: automatic rows paused"
            << "Battery at 15 %: keep-awake stopped";
        QTest::newRow("charging below the limit") << PowerSourceState{true, false, 10.0} << pauses << stops;
        QTest::newRow("no battery") << PowerSourceState{true, true, std::nullopt}
                                    << "No battery: never pauses"
                                    << "No battery: never stops";
        QTest::newRow("not read yet") << PowerSourceState{} << pauses << stops;
    }
    void subtitlesSayWhatTheConditionsDo()
    {
        QFETCH(PowerSourceState, power);
        FakeApp app;
        app.fake.powerSource->current = power;
        AppState& state = app.start();
        state.setPowerConditions({true, true, 20, true, 15, true, 95});
        PowerConditionsView view(state);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTEST(view.mainsRow().subtitleLabel().text(), "mains");
        QTEST(view.lowBatteryRow().subtitleLabel().text(), "lowBattery");
    }

    // The guards' rows are on by default, write their figures, and say when they hold.
    void guardRowsChangeTheGuardsAndSayWhenTheyHold()
    {
        FakeApp app;
        app.fake.sysInfo->celsius = 97;
        AppState& state = app.start();
        PowerConditionsView view(state);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.lidClosedRow().toggle().isOn());
        QCOMPARE(view.lidClosedRow().subtitleLabel().text(),
                 "After 15\u00a0min; not with an external screen");
        QVERIFY(view.hotRow().toggle().isOn());
        QCOMPARE(view.hotRow().subtitleLabel().text(), "Above 95\u00a0°C; automatic rows resume once cooled");
        state.systemMonitorService().addWatcher(); // as the Monitor tab does
        QTRY_COMPARE(view.hotRow().subtitleLabel().text(), "Processor at 97\u00a0°C: keep-awake held back");

        view.lidClosedMinutes().setValue(0);
        QCOMPARE(state.powerConditions().lidClosedOnBatteryMinutes, 0);
        QTRY_COMPARE(view.lidClosedRow().subtitleLabel().text(), "At once; not with an external screen");
        QTest::mouseClick(&view.lidClosedRow().toggle(), Qt::LeftButton);
        QVERIFY(!state.powerConditions().stopWhenLidClosedOnBattery);
        view.hotCelsius().setValue(100);
        QCOMPARE(state.reasons().stopAboveCelsius(), 100);
        QTRY_COMPARE(view.hotRow().subtitleLabel().text(),
                     "Above 100\u00a0°C; automatic rows resume once cooled");
        QTest::mouseClick(&view.hotRow().toggle(), Qt::LeftButton);
        QCOMPARE(state.reasons().stopAboveCelsius(), 0);
        QCOMPARE(view.hotCelsius().minimum(), 70);
        QCOMPARE(view.hotCelsius().maximum(), 105);
    }

    // Rows wrap their texts: the tab keeps its switches in view when the panel shows a
    // scroll bar beside it.
    void awakeTabFitsThePanelBesideAScrollBar()
    {
        FakeApp app;
        app.fake.powerSource->current = PowerSourceState{true, true, std::nullopt};
        AppState& state = app.start();
        AwakeTabView awake(state);
        // The width left for the tab: the panel less 16 on both sides and less a scroll bar,
        // measured in the tab's own style so that the result holds for whichever style is running.
        const int available =
            PopoverView::panelWidth - 2 * 16 - awake.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        QVERIFY2(awake.minimumSizeHint().width() <= available,
                 qPrintable(QString::number(awake.minimumSizeHint().width())));
    }

    // The header and the master card name what keeps the machine awake.
    void panelNamesWhatKeepsTheMachineAwake()
    {
        FakeApp app;
        AppState& state = app.start();
        PopoverHeaderView header(state);
        AwakeTabView awake(state);
        header.show();
        awake.show();
        QVERIFY(QTest::qWaitForWindowExposed(&awake));
        state.setTriggerEnabled(Trigger::media, true);
        app.fake.media->play("Firefox");
        QTRY_COMPARE(header.statusText(), "Active — Firefox is playing");
        QTRY_COMPARE(named<HeaderCard>(awake, "masterCard").subtitle(), "Active — Firefox is playing");

        app.fake.media->stopPlaying();
        QTRY_COMPARE(header.statusText(), "Idle");
        state.activate();
        QTRY_COMPARE(header.statusText(), "Active");
        QTRY_COMPARE(named<HeaderCard>(awake, "masterCard").subtitle(), "System is kept awake");
    }
};

QTEST_MAIN(PowerConditionsViewTest)
#include "test_power_conditions_view.moc"
