// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "Named.h"
#include "core/ActivationTimer.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/SleepService.h"
#include "services/VirtualDisplayService.h"
#include "views/AppListEditor.h"
#include "views/AwakeTabView.h"
#include "views/CompactToggleStyle.h"
#include "views/Divider.h"
#include "views/DurationPicker.h"
#include "views/HeaderCard.h"
#include "views/OptionRow.h"
#include "views/SymbolView.h"
#include "views/Symbols.h"
#include "views/TextLabel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimeEdit>

using namespace stayvane;
using test::FakeApp;
using test::FakePower;
using test::named;
using namespace std::chrono_literals;

namespace {

// Flags as a string of five digits: display, system, screen saver, auto-lock, lid.
QString flags(const SleepService& sleep)
{
    // Each bool becomes 0 or 1, so the string always has five characters and can be handed back to
    // setFlags(). System sleep alone gives "01000".
    return QString("%1%2%3%4%5")
        .arg(int(sleep.preventDisplaySleep()))
        .arg(int(sleep.preventSystemSleep()))
        .arg(int(sleep.preventScreenSaver()))
        .arg(int(sleep.preventAutoLock()))
        .arg(int(sleep.preventLidSleep()));
}

// The reverse of flags(). The value needs at least five characters, as it is indexed without a
// check, and anything but '1' switches a flag off. The setters run one after another, so listeners
// may see states in between.
void setFlags(SleepService& sleep, const QString& value)
{
    sleep.setPreventDisplaySleep(value[0] == '1');
    sleep.setPreventSystemSleep(value[1] == '1');
    sleep.setPreventScreenSaver(value[2] == '1');
    sleep.setPreventAutoLock(value[3] == '1');
    sleep.setPreventLidSleep(value[4] == '1');
}

// What the option rows should show for the flags: the screen saver row shows its flag alone.
QString rowsFor(const QString& flags)
{
    // Index 3, the auto-lock flag, has no row of its own and is left out: "00110" becomes "0010"
    // and "11001" becomes "1101".
    return QString(flags[0]) + flags[1] + flags[2] + flags[4];
}

} // namespace

class AwakeTabTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeApp> m_app;
    // Has no parent widget and is deleted by hand. It works on the AppState inside m_app, so it
    // has to go before m_app is reset or replaced.
    AwakeTabView* m_view = nullptr;

    // Looked up anew at each call, because a test may replace m_app; a kept reference would then
    // dangle.
    SleepService& sleep() const { return m_app->state->sleepService(); }

    // What the five switches show: master, row 1, row 2, row 3, row 4.
    QString switches() const
    {
        return QString("%1%2%3%4%5")
            .arg(int(named<CompactToggleStyle>(*m_view, "masterSwitch").isOn()))
            .arg(int(named<OptionRow>(*m_view, "displaySleepRow").toggle().isOn()))
            .arg(int(named<OptionRow>(*m_view, "systemSleepRow").toggle().isOn()))
            .arg(int(named<OptionRow>(*m_view, "screenSaverRow").toggle().isOn()))
            .arg(int(named<OptionRow>(*m_view, "lidSleepRow").toggle().isOn()));
    }

    CompactToggleStyle& control(const QString& name) const
    {
        if (name == "master")
            return named<CompactToggleStyle>(*m_view, "masterSwitch");
        if (name == "row1")
            return named<OptionRow>(*m_view, "displaySleepRow").toggle();
        if (name == "row2")
            return named<OptionRow>(*m_view, "systemSleepRow").toggle();
        if (name == "row4")
            return named<OptionRow>(*m_view, "lidSleepRow").toggle();
        return named<OptionRow>(*m_view, "screenSaverRow").toggle();
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so no flags carry
    // over. The app is started first, since the view needs its AppState.
    void init()
    {
        m_app = std::make_unique<FakeApp>();
        m_app->start();
        m_view = new AwakeTabView(*m_app->state);
        m_view->resize(288, 300);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
    }

    // Runs after each test, also after a failed one. The view goes first because it refers to the
    // state that m_app owns.
    void cleanup()
    {
        delete m_view;
        m_app.reset();
    }

    // Each row gives the flags to set and what the card should then show. One flag is enough for
    // the master to be on and the title to be "Awake", even auto-lock, which lights none of the
    // four rows.
    void masterCardShowsWhetherAnythingIsPrevented_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("switches");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");

        QTest::newRow("nothing") << "00000"
                                 << "00000"
                                 << "moon.zzz"
                                 << "Sleep Allowed";
        QTest::newRow("everything") << "11111"
                                    << "11111"
                                    << "bolt.fill"
                                    << "Awake";
        QTest::newRow("system sleep only") << "01000"
                                           << "10100"
                                           << "bolt.fill"
                                           << "Awake";
        // Row 3 shows the screen saver flag alone.
        QTest::newRow("auto-lock only") << "00010"
                                        << "10000"
                                        << "bolt.fill"
                                        << "Awake";
        QTest::newRow("screen saver only") << "00100"
                                           << "10010"
                                           << "bolt.fill"
                                           << "Awake";
        QTest::newRow("lid sleep only") << "00001"
                                        << "10001"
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
        QCOMPARE(named<HeaderCard>(*m_view, "masterCard").symbol().symbol(), symbol);
        QCOMPARE(named<HeaderCard>(*m_view, "masterCard").symbol().color(),
                 awake ? NamedColor::accent : NamedColor::secondaryLabel);
        QCOMPARE(named<HeaderCard>(*m_view, "masterCard").title(), title);
        QCOMPARE(named<HeaderCard>(*m_view, "masterCard").subtitle(),
                 awake ? QString("System is kept awake") : QString("System can sleep normally"));
    }

    // The before and after columns are flags of the service, not switch positions. Row 3 stands
    // for two flags, so one click leads from "00000" to "00110"; the other rows change one digit
    // each. The last column tells whether AppState should still be active afterwards.
    void switchesWriteTheSleepService_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("active");

        QTest::newRow("master on") << "00000"
                                   << "master"
                                   << "11111" << true;
        QTest::newRow("master off") << "11111"
                                    << "master"
                                    << "00000" << false;
        // With one flag set the master already shows on, so a click clears that flag and does not
        // add the missing four.
        QTest::newRow("master off clears a lone row") << "01000"
                                                      << "master"
                                                      << "00000" << false;
        QTest::newRow("row 1 on") << "00000"
                                  << "row1"
                                  << "10000" << true;
        QTest::newRow("row 2 off") << "11111"
                                   << "row2"
                                   << "10111" << true;
        QTest::newRow("row 3 sets both") << "00000"
                                         << "row3"
                                         << "00110" << true;
        QTest::newRow("row 3 clears both") << "11111"
                                           << "row3"
                                           << "11001" << true;
        QTest::newRow("row 4 on") << "00000"
                                  << "row4"
                                  << "00001" << true;
        QTest::newRow("row 4 off") << "11111"
                                   << "row4"
                                   << "11110" << true;
        // Clearing the only flag through its row must end the activation too, just as the master
        // does.
        QTest::newRow("last row off") << "10000"
                                      << "row1"
                                      << "00000" << false;
    }

    void switchesWriteTheSleepService()
    {
        QFETCH(QString, before);
        QFETCH(QString, control);
        QFETCH(QString, after);
        QFETCH(bool, active);

        setFlags(sleep(), before);
        QTRY_COMPARE(m_app->state->reasons().isActive(), before != "00000");
        QTRY_COMPARE(named<CompactToggleStyle>(*m_view, "masterSwitch").isOn(), before != "00000");
        QTest::mouseClick(&this->control(control), Qt::LeftButton);
        QCOMPARE(flags(sleep()), after);
        // The option rows leave isActive to AppState, which follows the services.
        QTRY_COMPARE(m_app->state->reasons().isActive(), active);
        QTRY_COMPARE(switches().mid(1), rowsFor(after));
        QTRY_COMPARE(named<CompactToggleStyle>(*m_view, "masterSwitch").isOn(), after != "00000");
    }

    void masterSwitchCallsPreventAndAllowOnce()
    {
        QTest::mouseClick(&named<CompactToggleStyle>(*m_view, "masterSwitch"), Qt::LeftButton);
        QCOMPARE(m_app->fake.power->calls.filter("create").size(), 3);
        QVERIFY(m_app->state->reasons().isActive());
        QTRY_VERIFY(!sleep().isWaitingForAnswers());
        m_app->fake.power->calls.clear();
        QTRY_VERIFY(named<CompactToggleStyle>(*m_view, "masterSwitch").isOn());
        QTest::mouseClick(&named<CompactToggleStyle>(*m_view, "masterSwitch"), Qt::LeftButton);
        QCOMPARE(m_app->fake.power->calls, (QStringList{"release 101", "release 102", "release 103"}));
        QVERIFY(!m_app->state->reasons().isActive());
    }

    // The Display tab's own display keeps nothing awake: the switch starts off beside it, and
    // turning keep-awake on and off again leaves it in place.
    void aDisplayTabDisplayIsNotKeepAwake()
    {
        VirtualDisplayService& display = m_app->state->virtualDisplayService();
        QCOMPARE(display.createDisplay(m_app->state->displayConfig(), false), std::nullopt);
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(!m_app->state->reasons().isActive());
        QVERIFY(!named<CompactToggleStyle>(*m_view, "masterSwitch").isOn());
        QCOMPARE(named<HeaderCard>(*m_view, "masterCard").title(), QString("Sleep Allowed"));

        QTest::mouseClick(&named<CompactToggleStyle>(*m_view, "masterSwitch"), Qt::LeftButton);
        QVERIFY(m_app->state->reasons().isActive());
        QTRY_VERIFY(named<CompactToggleStyle>(*m_view, "masterSwitch").isOn());
        QTest::mouseClick(&named<CompactToggleStyle>(*m_view, "masterSwitch"), Qt::LeftButton);
        QCOMPARE(flags(sleep()), QString("00000"));
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(!m_app->state->reasons().isActive());
        QVERIFY(display.isDisplayCreated());
        QVERIFY(!named<CompactToggleStyle>(*m_view, "masterSwitch").isOn());
    }

    void screenSaverRowSetsTheScreenSaverFirst()
    {
        QStringList order;
        QObject context;
        connect(&sleep(), &ObservableObject::willChange, &context, [&] { order << flags(sleep()); });
        QTest::mouseClick(&named<OptionRow>(*m_view, "screenSaverRow").toggle(), Qt::LeftButton);
        QCOMPARE(order, (QStringList{"00000", "00100"}));
        order.clear();
        QTRY_VERIFY(named<OptionRow>(*m_view, "screenSaverRow").toggle().isOn());
        QTest::mouseClick(&named<OptionRow>(*m_view, "screenSaverRow").toggle(), Qt::LeftButton);
        QCOMPARE(order, (QStringList{"00110", "00010"}));
    }

    void optionRowsCarryTheirTexts()
    {
        const OptionRow* rows[] = {
            &named<OptionRow>(*m_view, "displaySleepRow"), &named<OptionRow>(*m_view, "systemSleepRow"),
            &named<OptionRow>(*m_view, "screenSaverRow"), &named<OptionRow>(*m_view, "lidSleepRow")};
        QStringList texts;
        for (const OptionRow* row : rows)
            texts << row->titleLabel().text() + " / " + row->subtitleLabel().text();
        QCOMPARE(texts, (QStringList{"Prevent Display Sleep / Keep screen on",
                                     "Prevent System Sleep / Keep computer from sleeping",
                                     "Prevent Screen Saver & Lock / Simulate user activity",
                                     "Prevent Lid Sleep / Keep running with the lid closed"}));
        // Below the rows, what they never hold off.
        QCOMPARE(
            named<TextLabel>(*m_view, "measuresNote").text(),
            "These hold off idle sleep and the lid only: a suspend, shutdown or restart you ask for still "
            "happens at once.");
        QVERIFY(named<TextLabel>(*m_view, "measuresNote").y() >
                named<OptionRow>(*m_view, "lidSleepRow").parentWidget()->geometry().bottom());

        // Dividers only between rows, indented 46.
        QWidget* card = named<OptionRow>(*m_view, "displaySleepRow").parentWidget();
        const QList<Divider*> dividers = card->findChildren<Divider*>();
        QCOMPARE(dividers.size(), 3);
        for (const Divider* divider : dividers)
            QCOMPARE(divider->leadingInset(), 46);
        QVERIFY(dividers[0]->y() > named<OptionRow>(*m_view, "displaySleepRow").y());
        QVERIFY(dividers[1]->y() < named<OptionRow>(*m_view, "screenSaverRow").y());
        QVERIFY(dividers[2]->y() < named<OptionRow>(*m_view, "lidSleepRow").y());
    }

    // Each row's symbol is a drawing of its own, as bundled for desktops without an icon
    // theme: never a plain block of colour.
    void everyRowHasItsSymbol()
    {
        const QList<OptionRow*> rows = m_view->findChildren<OptionRow*>();
        QVERIFY(rows.size() >= 8);
        // A picture of the tab to look at, kept only when STAYVANE_TEST_SHOTS names a folder.
        const QString folder = qEnvironmentVariable("STAYVANE_TEST_SHOTS");
        if (!folder.isEmpty()) {
            m_view->resize(m_view->width(), m_view->heightForWidth(m_view->width()));
            QVERIFY(m_view->grab().save(QDir(folder).filePath(QStringLiteral("awake_tab.png"))));
        }
        for (const OptionRow* row : rows) {
            const QString title = row->titleLabel().text();
            const QList<SymbolView*> symbols = row->findChildren<SymbolView*>();
            QVERIFY2(!symbols.isEmpty(), qPrintable(title));
            const QString name = symbols.first()->symbol();
            QVERIFY2(Symbols::isKnown(name), qPrintable(title + ": " + name));
            const QString path = Symbols::bundledPath(name);
            QVERIFY2(QFile::exists(path), qPrintable(title + ": " + path));
            QImage drawn(32, 32, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            {
                QPainter painter(&drawn);
                QIcon(path).paint(&painter, drawn.rect());
            }
            int covered = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    covered += qAlpha(drawn.pixel(x, y)) > 128;
            const double share = double(covered) / (drawn.width() * drawn.height());
            QVERIFY2(share > 0.05 && share < 0.6,
                     qPrintable(QStringLiteral("%1: %2 covers %3").arg(title, name).arg(share)));
        }
    }

    // Hours typed into the row's editor are stored as the one written form; an entry that does
    // not read as hours is not added. While they hold, the row, the header and the inhibitor
    // say when they end, until the wall clock reaches the end.
    void scheduleRowEditsHoursAndSaysWhenTheyEnd()
    {
        test::FakeWallClock& clock = *m_app->fake.wallClock;
        clock.current = QDateTime(QDate(2027, 1, 4), QTime(9, 30)); // a Monday
        AppListEditor& editor = named<AppListEditor>(*m_view, "scheduleEditor");
        for (const QString& typed :
             {QStringLiteral("mon-fri 08:00-18:00"), QStringLiteral("Mon 9:00-10:00")}) {
            editor.openChooser();
            auto* filter = editor.findChild<QLineEdit*>(QStringLiteral("appFilter"));
            QTest::keyClicks(filter, typed);
            QTest::keyClick(filter, Qt::Key_Return);
        }
        QTRY_COMPARE(editor.shownNames(), QStringList{"Mon–Fri 08:00–18:00"});
        JsonSettingsStore reread(m_app->dir.filePath(QStringLiteral("settings.json")));
        QCOMPARE(reread.stringListForKey(QStringLiteral("triggerScheduleHours")),
                 QStringList{"Mon–Fri 08:00–18:00"});

        OptionRow& row = named<OptionRow>(*m_view, "scheduleTriggerRow");
        QCOMPARE(row.subtitleLabel().text(), AwakeTabView::scheduleTriggerSubtitle);
        row.toggle().click();
        QTRY_COMPARE(row.subtitleLabel().text(), QStringLiteral("On schedule until 18:00"));
        QCOMPARE(named<HeaderCard>(*m_view, "masterCard").subtitle(),
                 QStringLiteral("Active — On schedule until 18:00"));
        QCOMPARE(m_app->state->inhibitorReason(), QStringLiteral("Stayvane: On schedule until 18:00"));
        QVERIFY(JsonSettingsStore(m_app->dir.filePath(QStringLiteral("settings.json")))
                    .boolForKey(QStringLiteral("triggerSchedule"))
                    .value_or(false));

        clock.advanceTo(QDateTime(QDate(2027, 1, 4), QTime(18, 0)));
        QTRY_COMPARE(row.subtitleLabel().text(), AwakeTabView::scheduleTriggerSubtitle);
        QVERIFY(!m_app->state->reasons().isActive());
        QCOMPARE(*clock.alarmAt, QDateTime(QDate(2027, 1, 5), QTime(8, 0)));
    }

    // A measure that is on and not held is named, with the platform's reason, while it is
    // pending or refused; nothing is shown once it holds or is switched off.
    void warningNamesWhatIsNotHeld()
    {
        FakePower& power = *m_app->fake.power;
        power.answerByHand = true;
        QVERIFY(!named<QWidget>(*m_view, "unheldWarning").isVisible());
        QTest::mouseClick(&named<CompactToggleStyle>(*m_view, "masterSwitch"), Qt::LeftButton);
        QTRY_VERIFY(named<QWidget>(*m_view, "unheldWarning").isVisible());
        QCOMPARE(named<TextLabel>(*m_view, "unheldWarningText").text(),
                 "Display sleep prevention pending: waiting for the desktop to answer\n"
                 "System sleep prevention pending: waiting for the desktop to answer\n"
                 "Lid sleep prevention pending: waiting for the desktop to answer");

        power.refusal = "gnome-session: not running; desktop portal: refused (response 2)";
        power.answer(101, -13);
        power.answer(102);
        power.answer(103);
        QTRY_COMPARE(named<TextLabel>(*m_view, "unheldWarningText").text(),
                     "Display sleep prevention not held: gnome-session: not running; desktop portal: refused "
                     "(response 2)");
        QVERIFY(named<QWidget>(*m_view, "unheldWarning").isVisible());

        QTest::mouseClick(&named<OptionRow>(*m_view, "displaySleepRow").toggle(), Qt::LeftButton);
        QTRY_VERIFY(!named<QWidget>(*m_view, "unheldWarning").isVisible());
    }

    // On GNOME holding off idle suspend keeps the screen on too: the row says so there.
    void systemRowSaysWhatGnomeDoes_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("GNOME") << "GNOME"
                               << "GNOME can only do this by keeping the screen on too";
        QTest::newRow("Ubuntu's GNOME") << "ubuntu:GNOME"
                                        << "GNOME can only do this by keeping the screen on too";
        QTest::newRow("KDE") << "KDE"
                             << "Keep computer from sleeping";
        QTest::newRow("none named") << ""
                                    << "Keep computer from sleeping";
    }
    void systemRowSaysWhatGnomeDoes()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, subtitle);
        const QByteArray saved = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        const AwakeTabView view(*m_app->state);
        qputenv("XDG_CURRENT_DESKTOP", saved);
        QCOMPARE(named<OptionRow>(view, "systemSleepRow").subtitleLabel().text(), subtitle);
    }

    // When making the virtual display is what failed, the tab says so until an activation
    // works.
    void saysWhyTheActivationFailed()
    {
        m_app->fake.display->createFails = true;
        m_app->state->setVirtualDisplayOnActivation(true);
        m_app->state->activate();
        QTRY_VERIFY(named<TextLabel>(*m_view, "unheldWarningText")
                        .text()
                        .startsWith("Activation failed: Failed to create virtual display."));
        QVERIFY(named<QWidget>(*m_view, "unheldWarning").isVisible());

        m_app->fake.display->createFails = false;
        m_app->state->activate();
        QTRY_VERIFY(!named<QWidget>(*m_view, "unheldWarning").isVisible());
        QVERIFY(!named<TextLabel>(*m_view, "unheldWarningText").text().contains("Activation failed"));
    }

    // Without a lid source the row stays and says why it does nothing here.
    void lidRowSaysWhenThereIsNoLid()
    {
        QCOMPARE(named<OptionRow>(*m_view, "lidSleepRow").subtitleLabel().text(),
                 AwakeTabView::lidSleepSubtitle);
        delete m_view;
        m_app = std::make_unique<FakeApp>();
        m_app->fake.lid->hasSource = false;
        m_app->start();
        m_view = new AwakeTabView(*m_app->state);
        QCOMPARE(named<OptionRow>(*m_view, "lidSleepRow").subtitleLabel().text(), "This computer has no lid");
        QVERIFY(named<OptionRow>(*m_view, "lidSleepRow").isVisibleTo(m_view));
    }

    // The lid services answer after start: "no lid" comes as a message, and a lid service
    // that starts later brings the row back.
    void lidRowFollowsALateAnswer()
    {
        m_app->fake.lid->send(LidMessage::sourceUnavailable);
        QTRY_COMPARE(named<OptionRow>(*m_view, "lidSleepRow").subtitleLabel().text(),
                     AwakeTabView::noLidSubtitle);
        m_app->fake.lid->send(LidMessage::stateChanged);
        QTRY_COMPARE(named<OptionRow>(*m_view, "lidSleepRow").subtitleLabel().text(),
                     AwakeTabView::lidSleepSubtitle);
    }

    // The duration is used when the switch turns keep-awake on, and choosing another while
    // active times the activation anew; the virtual display stays out of it.
    void durationChoiceTimesTheMasterSwitch()
    {
        AppState& state = *m_app->state;
        DurationPicker& picker = named<DurationPicker>(*m_view, "durationPicker");
        QComboBox& choices = picker.choices();
        QStringList listed;
        for (int i = 0; i < choices.count(); ++i)
            listed << choices.itemText(i);
        QCOMPARE(listed, (QStringList{"Indefinitely", "30 min", "1 h", "2 h", "4 h", "Until\u2026"}));
        QCOMPARE(choices.currentText(), QString("Indefinitely"));
        QVERIFY(picker.timeField().isHidden());

        const auto left = [&state] { return state.activationTimer().remaining().value_or(-1s).count(); };
        QTest::keyClick(&choices, Qt::Key_Down);
        QTest::keyClick(&choices, Qt::Key_Down);
        QCOMPARE(choices.currentText(), QString("1 h"));
        QVERIFY(!state.activationTimer().isRunning()); // chosen while idle: nothing starts
        QCOMPARE(m_app->store.stringForKey(QStringLiteral("activationDuration")),
                 std::optional<QString>("60m"));

        QTest::mouseClick(&named<CompactToggleStyle>(*m_view, "masterSwitch"), Qt::LeftButton);
        QVERIFY(state.reasons().isActive());
        QVERIFY(left() > 3590 && left() <= 3600);
        QVERIFY(!state.virtualDisplayService().isDisplayCreated());

        QTest::keyClick(&choices, Qt::Key_Up);
        QVERIFY(left() > 1790 && left() <= 1800);
        QTest::keyClick(&choices, Qt::Key_Up);
        QVERIFY(!state.activationTimer().isRunning());
        QVERIFY(state.reasons().isActive());

        choices.setFocus();
        QTest::keyClick(&choices, Qt::Key_End);
        QTRY_VERIFY(picker.timeField().isVisible());
        const QTime end = QTime::currentTime().addSecs(3 * 3600);
        picker.timeField().setTime(end);
        const auto expected =
            ActivationDuration::until(end).lengthFrom(QDateTime::currentDateTime())->count();
        QVERIFY(qAbs(left() - expected) <= 2);
        QCOMPARE(m_app->store.stringForKey(QStringLiteral("activationDuration")),
                 std::optional<QString>("until " + end.toString("HH:mm")));

        // Switched off, the timer goes with the activation.
        QTRY_VERIFY(named<CompactToggleStyle>(*m_view, "masterSwitch").isOn());
        QTest::mouseClick(&named<CompactToggleStyle>(*m_view, "masterSwitch"), Qt::LeftButton);
        QVERIFY(!state.reasons().isActive());
        QVERIFY(!state.activationTimer().isRunning());
    }

    // The choice lives in AppState: a tab built anew shows it, also a length not offered.
    void durationChoiceIsRemembered()
    {
        m_app->state->setActivationDuration(ActivationDuration::fixed(45min));
        AwakeTabView view(*m_app->state);
        view.show();
        QCOMPARE(named<DurationPicker>(view, "durationPicker").choices().currentText(), QString("45 min"));
        QCOMPARE(named<DurationPicker>(view, "durationPicker").duration(), ActivationDuration::fixed(45min));
        m_app->state->setActivationDuration(ActivationDuration::until(QTime(7, 30)));
        QTRY_COMPARE(named<DurationPicker>(view, "durationPicker").choices().currentText(),
                     QString("Until\u2026"));
        QCOMPARE(named<DurationPicker>(view, "durationPicker").timeField().time(), QTime(7, 30));
    }
};

QTEST_MAIN(AwakeTabTest)
#include "test_awake_tab.moc"
