// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "app/ControlService.h"
#include "core/ActivationTimer.h"
#include "core/AppState.h"
#include "services/SleepService.h"
#include "services/VirtualDisplayService.h"
#include "views/PopoverHeaderView.h"
#include "views/PopoverView.h"
#include "views/TextLabel.h"
#include "views/ToolTipMarkup.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

using namespace stayvane;
using test::FakeApp;

// The time left of a timed activation in the panel's header.
class PanelHeaderTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeApp> m_app;
    // This and the header are plain owning pointers set anew by init(). Both objects were given a
    // reference to the state, so cleanup() deletes them before m_app.
    ControlService* m_control = nullptr;
    PopoverHeaderView* m_header = nullptr;

private Q_SLOTS:
    void init()
    {
        m_app = std::make_unique<FakeApp>();
        m_app->start();
        m_control = new ControlService(*m_app->state);
        m_header = new PopoverHeaderView(*m_app->state);
        m_header->resize(320, 44);
        m_header->show();
        // The header counts down only while it is shown, so the tests must not begin before its
        // window is up.
        QVERIFY(QTest::qWaitForWindowExposed(m_header));
    }

    void cleanup()
    {
        delete std::exchange(m_header, nullptr);
        delete std::exchange(m_control, nullptr);
        m_app.reset();
    }

    void formatsTimeLeft_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // 5400 s is 1 hour and 30 minutes. From 3600 s on there is an hours field and the minutes
        // take two digits; below that the hours vanish and the minutes lose their padding, so 3599
        // gives "59:59" and 65 gives "1:05". Seconds keep two digits throughout, even at 0.
        QTest::newRow("90 minutes") << 5400 << "1:30:00 left";
        QTest::newRow("one second later") << 5399 << "1:29:59 left";
        QTest::newRow("ten hours") << 36000 << "10:00:00 left";
        QTest::newRow("exactly an hour") << 3600 << "1:00:00 left";
        QTest::newRow("under an hour") << 3599 << "59:59 left";
        QTest::newRow("a minute and five") << 65 << "1:05 left";
        QTest::newRow("nothing") << 0 << "0:00 left";
    }

    void formatsTimeLeft()
    {
        QFETCH(int, seconds);
        // QTEST compares the result with the "text" column of the current row, which is why that
        // column is not fetched.
        QTEST(PopoverHeaderView::formatTimeLeft(std::chrono::seconds(seconds)), "text");
    }

    // The header and the bus say the same, from the one predicate: a display of the Display
    // tab's own is not keep-awake, an automatic row is.
    void headerAndBusReadOneActive()
    {
        QCOMPARE(m_app->state->virtualDisplayService().createDisplay(m_app->state->displayConfig(), true),
                 std::nullopt);
        QVERIFY(test::waitForEventLoopTurns());
        QCOMPARE(m_header->statusText(), "Idle");
        QVERIFY(!m_control->active());

        m_app->state->setTriggerEnabled(Trigger::media, true);
        m_app->fake.media->play("Firefox");
        QTRY_COMPARE(m_header->statusText(), "Active — Firefox is playing");
        QVERIFY(m_control->active());
        m_app->fake.media->stopPlaying();
        QTRY_COMPARE(m_header->statusText(), "Idle");
        QVERIFY(!m_control->active());
    }

    void noTimeLeftWithoutATimer()
    {
        // An activation without a duration makes the header active but starts no countdown.
        m_app->state->activate();
        QTRY_COMPARE(m_header->statusText(), "Active");
        QCOMPARE(m_header->timeLeftText(), QString());
        QVERIFY(!m_header->isCountingDown());
    }

    void timedActivationCountsDownEachSecond()
    {
        m_control->ActivateFor(90 * 60);
        QTRY_COMPARE(m_header->statusText(), "Active");
        QVERIFY(m_header->isCountingDown());
        const QString first = m_header->timeLeftText();
        // A second may pass between the activation and this reading, so both 5400 and 5399 seconds
        // left are accepted.
        QVERIFY2(first == "1:30:00 left" || first == "1:29:59 left", qPrintable(first));
        QTRY_VERIFY_WITH_TIMEOUT(m_header->timeLeftText() != first, 5000);
        // Accepts 1:29:50 to 1:29:59, which proves a downward count while giving a slow machine
        // about ten seconds.
        QVERIFY(m_header->timeLeftText().startsWith("1:29:5"));
    }

    // What this session cannot do is said where the user can act on it (the tabs, the
    // window's own hint), never in the header: it shows the name and the state only.
    void carriesNothingButTheNameAndTheState()
    {
        cleanup();
        m_app = std::make_unique<FakeApp>();
        m_app->fake.display->available = false;
        m_app->fake.keys->unavailableReason = "this desktop has no GlobalShortcuts portal";
        m_app->fake.power->displayStatus = -13;
        m_app->start();
        m_header = new PopoverHeaderView(*m_app->state);
        m_header->show();
        m_app->state->activate();
        QTRY_COMPARE(m_header->statusText(), "Active");
        const auto texts = [this] {
            QStringList shown;
            for (const QLabel* label : m_header->findChildren<QLabel*>()) {
                if (label->isVisible() && !label->text().isEmpty())
                    shown << label->text();
            }
            return shown;
        };
        QCOMPARE(texts(), (QStringList{"Stayvane", "Active"}));

        m_app->fake.power->displayStatus = 0;
        m_app->fake.display->available = true;
        m_app->fake.display->createFails = true;
        m_app->state->setVirtualDisplayOnActivation(true);
        m_app->state->deactivate();
        m_app->state->activate();
        QTRY_COMPARE(m_header->statusText(), "Idle");
        QVERIFY(!m_app->state->lastActivationFailure().isEmpty());
        QCOMPARE(texts(), (QStringList{"Stayvane", "Idle"}));
    }

    // A reason longer than the header has room for ends in "…" inside the header; the
    // caption's tooltip has it whole, as plain text.
    void aLongReasonIsElidedAndWholeInTheToolTip()
    {
        m_header->resize(PopoverView::panelWidth, 44);
        m_app->state->holdWhile(QStringLiteral("VLC media player <b>&amp; friends</b> is playing"));
        m_app->state->holdWhile(QStringLiteral("rsync --archive /home/me/photos is running"));
        const QString whole = QStringLiteral("Active — VLC media player <b>&amp; friends</b> is playing, "
                                             "rsync --archive /home/me/photos is running");
        QTRY_COMPARE(m_header->statusText(), whole);
        auto* caption = m_header->findChild<TextLabel*>(QStringLiteral("statusCaption"));
        QVERIFY(caption);
        QTRY_VERIFY(caption->isElided());
        // A picture of the header to look at, kept only when STAYVANE_TEST_SHOTS names a folder.
        const QString folder = qEnvironmentVariable("STAYVANE_TEST_SHOTS");
        if (!folder.isEmpty())
            QVERIFY(m_header->grab().save(QDir(folder).filePath(QStringLiteral("panel_header_long.png"))));
        QVERIFY(caption->geometry().right() < m_header->width());
        QCOMPARE(caption->toolTip(), toolTipMarkup(whole));
        QTextDocument shown;
        shown.setHtml(caption->toolTip());
        QCOMPARE(shown.toPlainText(), whole);

        // What the header draws: the start of the reason and "…", within the header.
        QImage drawn(caption->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        caption->render(&drawn);
        const QString expected =
            caption->fontMetrics().elidedText(whole, Qt::ElideRight, caption->contentsRect().width());
        QVERIFY2(expected.endsWith(QStringLiteral("\u2026")) &&
                     expected.startsWith(QStringLiteral("Active — VLC")),
                 qPrintable(expected));
        QImage cut(caption->size(), QImage::Format_ARGB32);
        cut.fill(Qt::transparent);
        TextLabel reference(expected, 12, QFont::Normal, NamedColor::secondaryLabel);
        reference.setAlignment(caption->alignment());
        reference.resize(caption->size());
        reference.render(&cut);
        QCOMPARE(drawn, cut);
    }

    void hiddenHeaderDoesNotCountDown()
    {
        m_app->state->activateFor(std::chrono::minutes(90));
        QTRY_VERIFY(m_header->isCountingDown());
        m_header->hide();
        // Checked without waiting: hiding itself must stop the countdown, and showing must both
        // restart it and bring the text up to date.
        QVERIFY(!m_header->isCountingDown());

        m_header->show();
        QVERIFY(m_header->isCountingDown());
        QVERIFY(m_header->timeLeftText().startsWith("1:29:") || m_header->timeLeftText() == "1:30:00 left");
    }

    void deactivatingRemovesTheTimeLeft_data()
    {
        QTest::addColumn<QString>("means");
        QTest::newRow("deactivate") << "deactivate";
        QTest::newRow("D-Bus Deactivate") << "control deactivate";
        QTest::newRow("D-Bus Toggle") << "control toggle";
        QTest::newRow("time is up") << "expiry";
    }

    void deactivatingRemovesTheTimeLeft()
    {
        QFETCH(QString, means);
        // Expiry gets 2 seconds so that it falls within the 5 second wait below. The other rows
        // get 90 minutes, so the time cannot run out by itself and the change must come from the
        // call under test.
        m_control->ActivateFor(means == "expiry" ? 2 : 5400);
        // Without this wait the later check for an empty text could pass before the time left had
        // ever been displayed.
        QTRY_VERIFY(!m_header->timeLeftText().isEmpty());
        if (means == "deactivate") {
            m_app->state->deactivate();
        } else if (means == "control deactivate") {
            m_control->Deactivate();
        } else if (means == "control toggle") {
            // The timed activation is running at this point, so toggling switches it off.
            m_control->Toggle();
        }
        // The "expiry" row takes none of the branches above and simply waits here for its timer to
        // end.
        QTRY_VERIFY_WITH_TIMEOUT(m_header->timeLeftText().isEmpty(), 5000);
        QVERIFY(!m_header->isCountingDown());
        QCOMPARE(m_header->statusText(), "Idle");
        QVERIFY(!m_app->state->activationTimer().isRunning());
    }
};

QTEST_MAIN(PanelHeaderTest)
#include "test_panel_header.moc"
