// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "LogReader.h"
#include "core/AppState.h"
#include "views/Card.h"
#include "views/PanelButton.h"
#include "views/PopoverFooterView.h"
#include "views/PopoverHeaderView.h"
#include "views/PopoverTabBar.h"
#include "views/PopoverTabButton.h"
#include "views/PopoverView.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace stayvane;
using test::FakeApp;

class PopoverViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeApp> m_app;
    PopoverView* m_view = nullptr;

private Q_SLOTS:
    void init()
    {
        m_app = std::make_unique<FakeApp>();
        m_app->start();
        m_view = new PopoverView(*m_app->state);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
    }

    void cleanup()
    {
        // The panel was built on a reference to the state in m_app, so it is deleted first. The
        // pointer keeps its old value until init() replaces it before the next test.
        delete m_view;
        m_app.reset();
    }

    void tabBarShowsTheFiveTabsInOrderSharingTheWidth()
    {
        const auto& buttons = m_view->tabBar().buttons();
        QStringList titles;
        QStringList symbols;
        for (const PopoverTabButton* button : buttons) {
            titles << button->titleLabel().text();
            symbols << button->symbol().symbol();
        }
        QCOMPARE(titles, (QStringList{"Awake", "Display", "Audio", "Monitor", "Settings"}));
        QCOMPARE(symbols, (QStringList{"moon.zzz", "display", "speaker.wave.2", "chart.bar", "gearshape"}));
        int total = 0;
        for (const PopoverTabButton* button : buttons) {
            // The 320 wide panel less 8 on either side leaves 304, or 60.8 for each of five tabs.
            // Widths are whole pixels, so 60 and 61 pass; four of 61 and one of 60 make up 304.
            QVERIFY2(qAbs(button->width() - (320 - 2 * 8) / 5.0) <= 1.0,
                     qPrintable(QString::number(button->width())));
            total += button->width();
        }
        // Rounding must not lose or add a pixel. With the first button starting at 8, a sum of 304
        // reaches to 312 and leaves the same margin on the right.
        QCOMPARE(total, 320 - 2 * 8);
        QCOMPARE(buttons.first()->x(), 8);
    }

    void awakeIsSelectedAtFirst()
    {
        QCOMPARE(m_view->selectedTab(), PopoverTab::awake);
        QCOMPARE(m_view->contentView()->objectName(), QString("awakeTabView"));
        for (const PopoverTabButton* button : m_view->tabBar().buttons()) {
            const bool selected = button->tab() == PopoverTab::awake;
            QCOMPARE(button->isSelected(), selected);
            QCOMPARE(button->background().fill(), selected ? NamedColor::accent : NamedColor::clear);
            // The opacity is compared for the selected button alone; the others are filled with
            // clear, where it makes no visible difference.
            if (selected)
                QCOMPARE(button->background().fillOpacity(), 0.12);
            const NamedColor tint = selected ? NamedColor::accent : NamedColor::secondaryLabel;
            QCOMPARE(button->symbol().color(), tint);
            QCOMPARE(button->titleLabel().color(), tint);
        }
    }

    void choosingATabReplacesTheContentView()
    {
        const auto& buttons = m_view->tabBar().buttons();
        // A QPointer becomes null when its object is deleted, which a plain pointer would not
        // reveal. It is tested right after the click, so the old tab has to be destroyed at once
        // and not in a later event loop turn.
        QPointer<QWidget> awake = m_view->contentView();
        QTest::mouseClick(buttons.at(1), Qt::LeftButton);
        QVERIFY(awake.isNull());
        QCOMPARE(m_view->selectedTab(), PopoverTab::display);
        QCOMPARE(m_view->contentView()->objectName(), QString("displayTabView"));
        QVERIFY(buttons.at(1)->isSelected());
        QVERIFY(!buttons.at(0)->isSelected());
        QCOMPARE(m_view->findChildren<QWidget*>("awakeTabView").size(), 0);

        // Pressing the selected tab again changes nothing.
        QPointer<QWidget> display = m_view->contentView();
        QTest::mouseClick(buttons.at(1), Qt::LeftButton);
        // Had the press rebuilt the tab, the QPointer would be null and differ from the new
        // content view, even if that landed at the same address.
        QCOMPARE(m_view->contentView(), display.data());

        // Tabs 0 and 1 were covered above. The rest also confirm that the buttons stand in the
        // order of allPopoverTabs and that a view's object name is the tab's raw value followed by
        // "TabView".
        for (int i = 2; i < 5; ++i) {
            QTest::mouseClick(buttons.at(i), Qt::LeftButton);
            QCOMPARE(m_view->selectedTab(), allPopoverTabs[i]);
            QCOMPARE(m_view->contentView()->objectName(), rawValue(allPopoverTabs[i]) + "TabView");
        }
    }

    // Tab moves the keyboard focus along the tab buttons, each ringed while it has it;
    // Space picks the focused tab.
    void tabButtonsShowTheKeyboardFocus()
    {
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view));
        const auto& buttons = m_view->tabBar().buttons();
        const QImage unfocused = buttons.at(1)->grab().toImage();
        buttons.at(0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(buttons.at(0), Qt::Key_Tab);
        QTRY_VERIFY(buttons.at(1)->hasFocus());
        QVERIFY(buttons.at(1)->background().hasFocusRing());
        QVERIFY(!buttons.at(0)->background().hasFocusRing());
        QVERIFY2(buttons.at(1)->grab().toImage() != unfocused, "the ring is drawn");

        QTest::keyClick(buttons.at(1), Qt::Key_Space);
        QCOMPARE(m_view->selectedTab(), PopoverTab::display);
        QTest::keyClick(buttons.at(1), Qt::Key_Tab);
        QTRY_VERIFY(!buttons.at(1)->hasFocus());
        QVERIFY(!buttons.at(1)->background().hasFocusRing());
    }

    // The keyboard goes tab bar, content, footer, and the content scrolls to the control that
    // takes the focus, also when the focus comes back from the footer below it.
    void contentFollowsTheKeyboardFocus()
    {
        m_view->resize(m_view->sizeHint());
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view));
        QScrollBar& scrollBar = *m_view->scrollArea().verticalScrollBar();
        QTRY_VERIFY(scrollBar.maximum() > 0);
        QCOMPARE(scrollBar.value(), 0);
        const auto inView = [this](QWidget* widget) {
            const QWidget* viewport = m_view->scrollArea().viewport();
            const QRect area(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
            return viewport->rect().contains(area);
        };

        QWidget* quit = m_view->footer().findChild<QWidget*>("quitButton");
        quit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(quit, Qt::Key_Backtab);
        QWidget* last = QApplication::focusWidget();
        QVERIFY(last && m_view->contentView()->isAncestorOf(last));
        QTRY_VERIFY(inView(last));
        QVERIFY2(scrollBar.value() > 0, "the last control of the tab is below the first screenful");

        m_view->tabBar().buttons().last()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m_view->tabBar().buttons().last(), Qt::Key_Tab);
        // The content area itself comes first: it scrolls with the keys.
        QCOMPARE(QApplication::focusWidget(), &m_view->scrollArea());
        QTest::keyClick(&m_view->scrollArea(), Qt::Key_Tab);
        QWidget* first = QApplication::focusWidget();
        QVERIFY(first && m_view->contentView()->isAncestorOf(first));
        QTRY_VERIFY(inView(first));
        QVERIFY(scrollBar.value() < scrollBar.maximum());
    }

    void tabsAreNamedByTheirRawValuesOnly()
    {
        for (const PopoverTab tab : allPopoverTabs)
            QCOMPARE(popoverTabFromRawValue(rawValue(tab)), std::optional(tab));
        // Names are matched exactly: the title "Display" differs from the raw value by its capital
        // letter and is refused, as is an empty name.
        QCOMPARE(popoverTabFromRawValue("Display"), std::nullopt);
        QCOMPARE(popoverTabFromRawValue(""), std::nullopt);
    }

    void panelIs320WideAndScrollsTallContent()
    {
        QCOMPARE(m_view->width(), 320);
        QVERIFY(m_view->height() >= 460 && m_view->height() <= 520);

        // Far taller than the panel may become, so the size hint has to stop at its upper limit of
        // 520 and leave the rest to scrolling.
        m_view->contentView()->setMinimumHeight(2000);
        QTRY_COMPARE(m_view->sizeHint().height(), 520);
        // The test sizes the window to the hint itself and does not rely on the panel doing so.
        m_view->resize(m_view->sizeHint());
        QCOMPARE(m_view->height(), 520);
        QTRY_VERIFY(m_view->scrollArea().verticalScrollBar()->maximum() > 0);
        // Header, tab bar and footer keep their places while the content scrolls.
        const int footerY = m_view->footer().y();
        // With 2000 of content in less than 520 of viewport, the range is well above 500, so the
        // value is not cut down.
        m_view->scrollArea().verticalScrollBar()->setValue(500);
        QCOMPARE(m_view->header().y(), 0);
        QCOMPARE(m_view->footer().y(), footerY);
        // QRect::bottom() is top plus height minus 1, so 519 is the last pixel row of a 520 high
        // panel.
        QCOMPARE(m_view->footer().geometry().bottom(), 519);
    }

    // A panel sized to its hint shows content of a height between the limits whole.
    void contentBetweenTheLimitsFitsWithoutScrolling()
    {
        // Fixed, whatever the tab holds.
        m_view->contentView()->setFixedHeight(340);
        QTRY_VERIFY(m_view->sizeHint().height() > 460);
        QVERIFY(m_view->sizeHint().height() < 520);
        m_view->resize(m_view->sizeHint());
        // Gives the layouts time to settle after the resize, since the scroll range is only
        // meaningful then.
        QVERIFY(test::waitForEventLoopTurns());
        QCOMPARE(m_view->scrollArea().verticalScrollBar()->maximum(), 0);
    }

    void headerFollowsTheActiveStateWithoutReopening()
    {
        const PopoverHeaderView& header = m_view->header();
        QCOMPARE(header.statusText(), QString("Idle"));
        QCOMPARE(header.statusDot().fill(), NamedColor::orange);

        // The panel stays open throughout, so the text and dot can change only through the state's
        // announcements.
        m_app->state->activate();
        QTRY_COMPARE(header.statusText(), QString("Active"));
        QCOMPARE(header.statusDot().fill(), NamedColor::green);

        m_app->state->deactivate();
        QTRY_COMPARE(header.statusText(), QString("Idle"));
        QCOMPARE(header.statusDot().fill(), NamedColor::orange);
    }

    void hiddenViewsDoNoWork()
    {
        const PopoverHeaderView& header = m_view->header();
        // Lets refreshes caused by the first show finish, so that the number stored next is
        // stable.
        QVERIFY(test::waitForEventLoopTurns());
        const int shownRefreshes = header.refreshCount();
        m_view->hide();
        m_app->state->activate();
        m_app->state->deactivate();
        // The sequence ends active, unlike the idle state last drawn, so the check after showing
        // again can tell a real refresh from a leftover text.
        m_app->state->activate();
        QVERIFY(test::waitForEventLoopTurns());
        QCOMPARE(header.refreshCount(), shownRefreshes);

        m_view->show();
        // Exactly one refresh, done within show(), makes up for all the changes missed while
        // hidden.
        QCOMPARE(header.refreshCount(), shownRefreshes + 1);
        QCOMPARE(header.statusText(), QString("Active"));
    }

    void announcementsAreCoalesced()
    {
        const PopoverHeaderView& header = m_view->header();
        QVERIFY(test::waitForEventLoopTurns());
        const int before = header.refreshCount();
        m_app->state->activate(); // five announcements, four more forwarded from the sleep service
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(header.refreshCount() > before);
        // Nine announcements may cost at most two refreshes; one refresh for each would give nine.
        QVERIFY2(header.refreshCount() <= before + 2,
                 qPrintable(QString::number(header.refreshCount() - before)));
    }

    void quitDeactivatesThenEndsTheEventLoop()
    {
        m_app->state->activate();
        test::LogReader log;
        QTimer::singleShot(0, this,
                           [this] { QTest::mouseClick(&m_view->footer().quitButton(), Qt::LeftButton); });
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(log.contains("[INFO] Deactivated"));
        QVERIFY(!m_app->state->reasons().isActive());
        QVERIFY(m_app->fake.power->held.empty());
    }
};

QTEST_MAIN(PopoverViewTest)
#include "test_popover_view.moc"
