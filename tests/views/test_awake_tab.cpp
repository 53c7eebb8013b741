// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "app/AppState.h"
#include "services/SleepService.h"
#include "services/VirtualDisplayService.h"
#include "views/AwakeTabView.h"
#include "views/CompactToggleStyle.h"
#include "views/Divider.h"
#include "views/OptionRow.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QTest>

using namespace stayvane;
using test::FakeApp;

namespace {

// Flags as a string of four digits: display, system, screen saver, auto-lock.
QString flags(const SleepService& sleep)
{
    return QString("%1%2%3%4")
        .arg(int(sleep.preventDisplaySleep()))
        .arg(int(sleep.preventSystemSleep()))
        .arg(int(sleep.preventScreenSaver()))
        .arg(int(sleep.preventAutoLock()));
}

void setFlags(SleepService& sleep, const QString& value)
{
    sleep.setPreventDisplaySleep(value[0] == '1');
    sleep.setPreventSystemSleep(value[1] == '1');
    sleep.setPreventScreenSaver(value[2] == '1');
    sleep.setPreventAutoLock(value[3] == '1');
}

} // namespace

class AwakeTabTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeApp> m_app;
    AwakeTabView* m_view = nullptr;

    SleepService& sleep() const { return m_app->state->sleepService(); }

    // What the four switches show: master, row 1, row 2, row 3.
    QString switches() const
    {
        return QString("%1%2%3%4")
            .arg(int(m_view->masterSwitch().isOn()))
            .arg(int(m_view->displaySleepRow().toggle().isOn()))
            .arg(int(m_view->systemSleepRow().toggle().isOn()))
            .arg(int(m_view->screenSaverRow().toggle().isOn()));
    }

    CompactToggleStyle& control(const QString& name) const
    {
        if (name == "master")
            return m_view->masterSwitch();
        if (name == "row1")
            return m_view->displaySleepRow().toggle();
        if (name == "row2")
            return m_view->systemSleepRow().toggle();
        return m_view->screenSaverRow().toggle();
    }

private Q_SLOTS:
    void init()
    {
        m_app = std::make_unique<FakeApp>();
        m_app->start();
        m_view = new AwakeTabView(*m_app->state);
        m_view->resize(288, 300);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
    }

    void cleanup()
    {
        delete m_view;
        m_app.reset();
    }

    void masterCardShowsWhetherAnythingIsPrevented_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("switches");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");

        QTest::newRow("nothing") << "0000"
                                 << "0000"
                                 << "moon.zzz"
                                 << "Sleep Allowed";
        QTest::newRow("everything") << "1111"
                                    << "1111"
                                    << "bolt.fill"
                                    << "Awake";
        QTest::newRow("system sleep only") << "0100"
                                           << "1010"
                                           << "bolt.fill"
                                           << "Awake";
        // Row 3 shows the screen saver flag alone.
        QTest::newRow("auto-lock only") << "0001"
                                        << "1000"
                                        << "bolt.fill"
                                        << "Awake";
        QTest::newRow("screen saver only") << "0010"
                                           << "1001"
                                           << "bolt.fill"
                                           << "Awake";
    }

    void masterCardShowsWhetherAnythingIsPrevented()
    {
        QFETCH(QString, flags);
        QFETCH(QString, switches);
        QFETCH(QString, symbol);
        QFETCH(QString, title);

        setFlags(sleep(), flags);
        QTRY_COMPARE(this->switches(), switches);
        const bool awake = title == "Awake";
        QCOMPARE(m_view->masterSymbol().symbol(), symbol);
        QCOMPARE(m_view->masterSymbol().color(), awake ? NamedColor::accent : NamedColor::secondaryLabel);
        QCOMPARE(m_view->masterTitle(), title);
        QCOMPARE(m_view->masterSubtitle(),
                 awake ? QString("System is kept awake") : QString("System can sleep normally"));
    }

    void switchesWriteTheSleepService_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("active");

        QTest::newRow("master on") << "0000"
                                   << "master"
                                   << "1111" << true;
        QTest::newRow("master off") << "1111"
                                    << "master"
                                    << "0000" << false;
        QTest::newRow("master off clears a lone row") << "0100"
                                                      << "master"
                                                      << "0000" << false;
        QTest::newRow("row 1 on") << "0000"
                                  << "row1"
                                  << "1000" << true;
        QTest::newRow("row 2 off") << "1111"
                                   << "row2"
                                   << "1011" << true;
        QTest::newRow("row 3 sets both") << "0000"
                                         << "row3"
                                         << "0011" << true;
        QTest::newRow("row 3 clears both") << "1111"
                                           << "row3"
                                           << "1100" << true;
        QTest::newRow("last row off") << "1000"
                                      << "row1"
                                      << "0000" << false;
    }

    void switchesWriteTheSleepService()
    {
        QFETCH(QString, before);
        QFETCH(QString, control);
        QFETCH(QString, after);
        QFETCH(bool, active);

        setFlags(sleep(), before);
        QTRY_COMPARE(m_app->state->isActive(), before != "0000");
        QTest::mouseClick(&this->control(control), Qt::LeftButton);
        QCOMPARE(flags(sleep()), after);
        // The option rows leave isActive to AppState, which follows the services.
        QTRY_COMPARE(m_app->state->isActive(), active);
        QTRY_COMPARE(switches().mid(1), QString(after.left(3)));
        QCOMPARE(m_view->masterSwitch().isOn(), after != "0000");
    }

    void masterSwitchCallsPreventAndAllowOnce()
    {
        QTest::mouseClick(&m_view->masterSwitch(), Qt::LeftButton);
        QCOMPARE(m_app->fake.power->calls.filter("create").size(), 2);
        QVERIFY(m_app->state->isActive());
        m_app->fake.power->calls.clear();
        QTRY_VERIFY(m_view->masterSwitch().isOn());
        QTest::mouseClick(&m_view->masterSwitch(), Qt::LeftButton);
        QCOMPARE(m_app->fake.power->calls, (QStringList{"release 101", "release 102"}));
        QVERIFY(!m_app->state->isActive());
    }

    void masterOffLeavesAVirtualDisplayActive()
    {
        VirtualDisplayService& display = m_app->state->virtualDisplayService();
        QCOMPARE(display.createDisplay(m_app->state->displayConfig(), false), std::nullopt);
        m_app->state->setIsActive(true);
        sleep().preventSleep();
        QTRY_VERIFY(m_view->masterSwitch().isOn());

        QTest::mouseClick(&m_view->masterSwitch(), Qt::LeftButton);
        QCOMPARE(flags(sleep()), QString("0000"));
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(m_app->state->isActive());
        QVERIFY(display.isDisplayCreated());
        QVERIFY(!m_view->masterSwitch().isOn());
    }

    void screenSaverRowSetsTheScreenSaverFirst()
    {
        QStringList order;
        QObject context;
        connect(&sleep(), &ObservableObject::willChange, &context, [&] { order << flags(sleep()); });
        QTest::mouseClick(&m_view->screenSaverRow().toggle(), Qt::LeftButton);
        QCOMPARE(order, (QStringList{"0000", "0010"}));
        order.clear();
        QTRY_VERIFY(m_view->screenSaverRow().toggle().isOn());
        QTest::mouseClick(&m_view->screenSaverRow().toggle(), Qt::LeftButton);
        QCOMPARE(order, (QStringList{"0011", "0001"}));
    }

    void optionRowsCarryTheirTexts()
    {
        const OptionRow* rows[] = {&m_view->displaySleepRow(), &m_view->systemSleepRow(),
                                   &m_view->screenSaverRow()};
        QStringList texts;
        for (const OptionRow* row : rows)
            texts << row->titleLabel().text() + " / " + row->subtitleLabel().text();
        QCOMPARE(texts, (QStringList{"Prevent Display Sleep / Keep screen on",
                                     "Prevent System Sleep / Keep Mac from sleeping",
                                     "Prevent Screen Saver & Lock / Simulate user activity"}));

        // Dividers only between rows, indented 46.
        QWidget* card = m_view->displaySleepRow().parentWidget();
        const QList<Divider*> dividers = card->findChildren<Divider*>();
        QCOMPARE(dividers.size(), 2);
        for (const Divider* divider : dividers)
            QCOMPARE(divider->leadingInset(), 46);
        QVERIFY(dividers[0]->y() > m_view->displaySleepRow().y());
        QVERIFY(dividers[1]->y() < m_view->screenSaverRow().y());
    }
};

QTEST_MAIN(AwakeTabTest)
#include "test_awake_tab.moc"
