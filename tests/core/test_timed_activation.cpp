// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "FakePlatform.h"
#include "LogReader.h"
#include "core/ActivationDuration.h"
#include "core/ActivationTimer.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/NotificationService.h"
#include "services/SleepService.h"
#include "services/VirtualDisplayService.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

using namespace stayvane;
using namespace std::chrono_literals;

class TimedActivationTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void deactivatesWhenTheTimeIsUp()
    {
        test::FakeApp app(m_dir.filePath("settings.json"));
        test::FakePlatform& fake = app.fake;
        AppState& state = app.start();
        test::LogReader log;

        state.activateFor(1s);
        QVERIFY(state.reasons().isActive());
        QCOMPARE(state.activationTimer().remaining(), std::optional(1s));
        QTRY_VERIFY_WITH_TIMEOUT(!state.reasons().isActive(), 3000);
        QVERIFY(log.lines().contains("[INFO] Timed activation ended"));
        QVERIFY(log.lines().contains("[INFO] Deactivated"));
        QVERIFY(!state.activationTimer().remaining());
        QVERIFY(fake.power->held.empty());
    }

    // Longer than one QTimer can wait (24.8 days), or wrapping its milliseconds past 32 bits:
    // the timer keeps running, counts down from the whole duration, and does not end early.
    void longDurationsAreKeptWhole()
    {
        const std::chrono::seconds durations[] = {2147484s, 4294968s, std::chrono::hours(24 * 365 * 10)};
        std::vector<std::unique_ptr<ActivationTimer>> timers;
        int expired = 0;
        for (const auto duration : durations) {
            timers.push_back(std::make_unique<ActivationTimer>([&expired] { ++expired; }));
            timers.back()->start(duration);
        }
        bool marker = false;
        QTimer::singleShot(1500, [&marker] { marker = true; });
        QTRY_VERIFY(marker);

        QCOMPARE(expired, 0);
        for (size_t i = 0; i < timers.size(); ++i) {
            QVERIFY(timers[i]->isRunning());
            const auto remaining = timers[i]->remaining();
            QVERIFY(remaining);
            QVERIFY2(*remaining <= durations[i] && *remaining >= durations[i] - 3s,
                     qPrintable(QString::number(remaining->count())));
        }
    }

    void anyDeactivationCancelsTheTimer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("deactivate") << "deactivate";
        QTest::newRow("nothing held any more") << "services";
        QTest::newRow("toggled off") << "toggle";
    }

    void anyDeactivationCancelsTheTimer()
    {
        QFETCH(QString, how);
        test::FakeApp app(m_dir.filePath("settings.json"));
        AppState& state = app.start();
        state.activateFor(1h);
        QVERIFY(state.activationTimer().isRunning());

        if (how == "deactivate") {
            state.deactivate();
        } else if (how == "toggle") {
            state.toggleActive();
        } else {
            state.sleepService().allowSleep();
            state.virtualDisplayService().destroyDisplay();
            QCoreApplication::processEvents();
        }
        QVERIFY(!state.activationTimer().isRunning());
        QVERIFY(!state.reasons().isActive());
    }

    // The warning comes once, the lead before the end, only for activations longer than
    // the lead; an extension moves it to the lead before the new end.
    void warnsOnceBeforeTheEnd()
    {
        int warnings = 0;
        int expired = 0;
        ActivationTimer timer([&expired] { ++expired; });
        timer.setWarning(1s, [&warnings] { ++warnings; });

        timer.start(1s); // not longer than the lead: no warning
        QTRY_COMPARE(expired, 1);
        QCOMPARE(warnings, 0);

        QElapsedTimer clock;
        clock.start();
        timer.start(2s);
        QTRY_COMPARE(warnings, 1);
        QVERIFY2(clock.elapsed() >= 990 && expired == 1, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(timer.hasWarned());
        timer.extend(2s); // ends about 3 s from now; warns again about 2 s from now
        QVERIFY(!timer.hasWarned());
        const auto remaining = timer.remaining();
        QVERIFY(remaining && *remaining >= 2s && *remaining <= 3s);
        QTRY_COMPARE_WITH_TIMEOUT(warnings, 2, 5000);
        QCOMPARE(expired, 1);
        QTRY_COMPARE_WITH_TIMEOUT(expired, 2, 5000);
        QCOMPARE(warnings, 2);
    }

    void extendingNothingStartsNothing()
    {
        ActivationTimer timer([] {});
        timer.extend(1h);
        QVERIFY(!timer.isRunning());
    }

    void durationLengths_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("now");
        QTest::addColumn<qint64>("seconds"); // -1: no end
        QTest::newRow("indefinitely") << "indefinitely"
                                      << "Indefinitely"
                                      << "12:00" << qint64(-1);
        QTest::newRow("30 min") << "30m"
                                << "30 min"
                                << "12:00" << qint64(1800);
        QTest::newRow("4 h") << "240m"
                             << "4 h"
                             << "12:00" << qint64(4 * 3600);
        QTest::newRow("until later today") << "until 17:30"
                                           << "Until 17:30"
                                           << "12:00" << qint64(5 * 3600 + 1800);
        QTest::newRow("until earlier: tomorrow") << "until 08:00"
                                                 << "Until 08:00"
                                                 << "12:00" << qint64(20 * 3600);
        QTest::newRow("until now: tomorrow") << "until 12:00"
                                             << "Until 12:00"
                                             << "12:00" << qint64(24 * 3600);
        QTest::newRow("past midnight") << "until 00:15"
                                       << "Until 00:15"
                                       << "23:45" << qint64(1800);
    }

    void durationLengths()
    {
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(QString, now);
        QFETCH(qint64, seconds);
        const auto duration = ActivationDuration::fromRawValue(raw);
        QVERIFY(duration);
        QCOMPARE(duration->label(), label);
        QCOMPARE(duration->rawValue(), raw);
        // A fixed offset from UTC: no daylight-saving change inside the day.
        const QDateTime at(QDate(2026, 3, 10), QTime::fromString(now, "HH:mm"), Qt::UTC);
        const auto length = duration->lengthFrom(at);
        QCOMPARE(length.has_value(), seconds >= 0);
        if (length)
            QCOMPARE(length->count(), seconds);
    }

    void unusableDurationTextsAreRefused()
    {
        for (const char* raw : {"", "0m", "-5m", "10", "99999999m", "until 25:00", "until", "1h", "forever"})
            QVERIFY2(!ActivationDuration::fromRawValue(raw), raw);
    }

    // Five minutes before the end: one notification offering an hour more; choosing it
    // extends the running activation, and the warning waits for the new end.
    void warningOffersAnHourMore()
    {
        test::FakeApp app;
        AppState& state = app.start();
        test::FakePlatform& fake = app.fake;
        test::LogReader log;

        state.activateFor(AppState::endingWarningLead + 1s);
        QTRY_VERIFY_WITH_TIMEOUT(warnings(fake).size() == 1, 5000);
        const qsizetype index = warnings(fake).first();
        QVERIFY(fake.notify->posted.at(index).second.startsWith("Sleep is allowed again at "));
        const QList<NotificationAction> actions = fake.notify->postedActions.at(index);
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0].key, QString("extend"));
        QCOMPARE(actions[0].label, QString("Extend 1 hour"));
        QVERIFY(log.contains("[INFO] Timed activation ends in 5 minutes"));
        QTRY_VERIFY(fake.notify->lastId != 0);

        fake.notify->chooseAction(fake.notify->lastId, "extend");
        const auto remaining = state.activationTimer().remaining();
        QVERIFY(remaining && *remaining > 64min && *remaining <= 65min);
        QVERIFY(log.contains("[INFO] Timed activation extended by 1 hour"));
        QVERIFY(!state.activationTimer().hasWarned());
        // The stored end moved with it.
        const double until =
            app.store.value(QStringLiteral("lastActiveUntil")).value_or(QJsonValue()).toDouble();
        QVERIFY(until > QDateTime::currentSecsSinceEpoch() + 64 * 60);
        // The button works once.
        fake.notify->chooseAction(fake.notify->lastId, "extend");
        QCOMPARE(log.lines().count("[INFO] Timed activation extended by 1 hour"), 1);
    }

    void noWarning_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("not longer than the warning's lead") << "short";
        QTest::newRow("notifications muted") << "muted";
    }

    void noWarning()
    {
        QFETCH(QString, why);
        test::FakeApp app;
        AppState& state = app.start();
        test::FakePlatform& fake = app.fake;
        test::LogReader log;
        state.setNotificationsEnabled(why != "muted");

        state.activateFor(why == "short" ? AppState::endingWarningLead : AppState::endingWarningLead + 1s);
        if (why == "muted")
            QTRY_VERIFY_WITH_TIMEOUT(log.contains("[INFO] Timed activation ends in 5 minutes"), 5000);
        else
            QVERIFY(test::waitForEventLoopTurns());
        // A marker sent now arrives without a warning before it.
        state.setNotificationsEnabled(true);
        state.notificationService().send("marker", "m");
        QTRY_VERIFY(fake.notify->posted.contains(QPair<QString, QString>("marker", "m")));
        QVERIFY(warnings(fake).isEmpty());
    }

    // A dismissed warning or one that outlived its activation extends nothing.
    void staleWarningExtendsNothing_data()
    {
        QTest::addColumn<bool>("dismissed");
        QTest::newRow("dismissed") << true;
        QTest::newRow("activation ended first") << false;
    }

    void staleWarningExtendsNothing()
    {
        QFETCH(bool, dismissed);
        test::FakeApp app;
        AppState& state = app.start();
        test::FakePlatform& fake = app.fake;
        test::LogReader log;

        state.activateFor(AppState::endingWarningLead + 1s);
        QTRY_VERIFY_WITH_TIMEOUT(warnings(fake).size() == 1, 5000);
        QTRY_VERIFY(fake.notify->lastId != 0);
        const uint id = fake.notify->lastId;
        if (dismissed)
            fake.notify->close(id);
        else
            state.deactivate();
        fake.notify->chooseAction(id, "extend");

        QVERIFY(!log.contains("[INFO] Timed activation extended by 1 hour"));
        QCOMPARE(state.activationTimer().isRunning(), dismissed);
        if (dismissed)
            QVERIFY(*state.activationTimer().remaining() <= AppState::endingWarningLead);
    }

private:
    // Where the warnings are among the posted notifications.
    static QList<qsizetype> warnings(const test::FakePlatform& fake)
    {
        QList<qsizetype> found;
        for (qsizetype i = 0; i < fake.notify->posted.size(); ++i) {
            if (fake.notify->posted[i].first == "Keep-awake ends in 5 minutes")
                found << i;
        }
        return found;
    }
};

QTEST_GUILESS_MAIN(TimedActivationTest)
#include "test_timed_activation.moc"
