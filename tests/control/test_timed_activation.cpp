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

using namespace stayvane;
using namespace std::chrono_literals;

class TimedActivationTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void deactivatesWhenTheTimeIsUp()
    {
        test::FakePlatform fake;
        JsonSettingsStore store(m_dir.filePath("settings.json"));
        AppState state(fake.platform, store);
        test::LogReader log;

        state.activateFor(1s);
        QVERIFY(state.isActive());
        QCOMPARE(state.activationTimer().remaining(), std::optional(1s));
        QTRY_VERIFY_WITH_TIMEOUT(!state.isActive(), 3000);
        QVERIFY(log.lines().contains("[INFO] Timed activation ended"));
        QVERIFY(log.lines().contains("[INFO] Deactivated"));
        QVERIFY(!state.activationTimer().remaining());
        QVERIFY(fake.power->held.empty());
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
        state.activateFor(1h);
        QVERIFY(state.activationTimer().isRunning());

        if (how == "deactivate") {
            state.deactivate();
        } else if (how == "assign") {
            state.setIsActive(false);
        } else {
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
