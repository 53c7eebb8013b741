// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakePlatform.h"
#include "LogReader.h"
#include "app/ActivationTimer.h"
#include "app/AppState.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/SleepService.h"
#include "services/VirtualDisplayService.h"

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
        // The platform and the store are declared before the state, so they are destroyed after
        // it.
        test::FakePlatform fake;
        JsonSettingsStore store(m_dir.filePath("settings.json"));
        AppState state(fake.platform, store);
        test::LogReader log;

        state.activateFor(1s);
        QVERIFY(state.isActive());
        // The full second is expected just after the start, which rules out rounding a begun
        // second down to 0.
        QCOMPARE(state.activationTimer().remaining(), std::optional(1s));
        QTRY_VERIFY_WITH_TIMEOUT(!state.isActive(), 3000);
        QVERIFY(log.lines().contains("[INFO] Timed activation ended"));
        QVERIFY(log.lines().contains("[INFO] Deactivated"));
        // With no timer running remaining() is empty, not zero.
        QVERIFY(!state.activationTimer().remaining());
        QVERIFY(fake.power->held.empty());
    }

    // Longer than one QTimer can wait (24.8 days), or wrapping its milliseconds past 32 bits:
    // the timer keeps running, counts down from the whole duration, and does not end early.
    void longDurationsAreKeptWhole()
    {
        // In milliseconds the first is 2147484000, 353 past the largest signed 32-bit value. The
        // second is 4294968000, which wraps at 4294967296 to only 704 ms. The third is ten years.
        const std::chrono::seconds durations[] = {2147484s, 4294968s, std::chrono::hours(24 * 365 * 10)};
        std::vector<std::unique_ptr<ActivationTimer>> timers;
        int expired = 0;
        for (const auto duration : durations) {
            // Held by pointer, so the growing vector does not move a timer that is already
            // running.
            timers.push_back(std::make_unique<ActivationTimer>([&expired] { ++expired; }));
            timers.back()->start(duration);
        }
        bool marker = false;
        // Waits longer than the 704 ms a wrapped duration would last, so such a timer would have
        // expired by the time the marker is set.
        QTimer::singleShot(1500, [&marker] { marker = true; });
        QTRY_VERIFY(marker);

        QCOMPARE(expired, 0);
        for (size_t i = 0; i < timers.size(); ++i) {
            QVERIFY(timers[i]->isRunning());
            const auto remaining = timers[i]->remaining();
            QVERIFY(remaining);
            // About 1.5 s have passed; the 3 s leave room for a slow machine. A duration cut to
            // what one QTimer can wait would fall below the lower bound for the ten years.
            QVERIFY2(*remaining <= durations[i] && *remaining >= durations[i] - 3s,
                     qPrintable(QString::number(remaining->count())));
        }
    }

    void anyDeactivationCancelsTheTimer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("deactivate") << "deactivate";
        QTest::newRow("nothing held any more") << "services";
        QTest::newRow("isActive assigned false") << "assign";
    }

    void anyDeactivationCancelsTheTimer()
    {
        QFETCH(QString, how);
        test::FakePlatform fake;
        JsonSettingsStore store(m_dir.filePath("settings.json"));
        AppState state(fake.platform, store);
        // An hour cannot run out during the test, so a stopped timer was cancelled and did not
        // expire.
        state.activateFor(1h);
        QVERIFY(state.activationTimer().isRunning());

        if (how == "deactivate") {
            state.deactivate();
        } else if (how == "assign") {
            state.setIsActive(false);
        } else {
            // Ends both services one by one, without telling the state to deactivate. The events
            // are processed so that anything queued by these calls has run before the checks.
            state.sleepService().allowSleep();
            state.virtualDisplayService().destroyDisplay();
            QCoreApplication::processEvents();
        }
        QVERIFY(!state.activationTimer().isRunning());
        QVERIFY(!state.isActive());
    }
};

QTEST_GUILESS_MAIN(TimedActivationTest)
#include "test_timed_activation.moc"
