// SPDX-License-Identifier: GPL-3.0-or-later

// "Restore Last Config": the keep-awake state, and the end of a timed activation, carried
// from one run to the next; activation on launch wins over it.
#include "FakeApp.h"
#include "FakePlatform.h"
#include "LogReader.h"
#include "core/ActivationTimer.h"
#include "core/AppSettings.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// A timed activation's end, this many seconds from now (none for 0).
QJsonObject lastState(bool active, qint64 untilFromNow = 0)
{
    QJsonObject state{{QStringLiteral("lastActive"), active}};
    if (untilFromNow != 0)
        state[QStringLiteral("lastActiveUntil")] = QDateTime::currentSecsSinceEpoch() + untilFromNow;
    return state;
}

QJsonObject with(QJsonObject object, const QString& key, bool value)
{
    object[key] = value;
    return object;
}

} // namespace

class RestoreStateTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString settingsPath() const { return m_dir.filePath("settings.json"); }

    void storeSettings(const QJsonObject& settings)
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(settings).toJson());
    }

private Q_SLOTS:
    void init() { QFile::remove(settingsPath()); }

    void resumesAtStart_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("active");
        // Seconds left on the timer: -1 for no timer.
        QTest::addColumn<int>("timerLeft");

        QTest::newRow("was active") << lastState(true) << true << -1;
        QTest::newRow("was active for ten more minutes") << lastState(true, 600) << true << 600;
        QTest::newRow("timed activation ended meanwhile") << lastState(true, -10) << false << -1;
        QTest::newRow("was inactive") << lastState(false) << false << -1;
        QTest::newRow("restore off") << with(lastState(true), QStringLiteral("restoreLastConfig"), false)
                                     << false << -1;
        QTest::newRow("activation on launch, was inactive")
            << with(lastState(false), QStringLiteral("autoActivateOnLaunch"), true) << true << -1;
        QTest::newRow("activation on launch is not timed")
            << with(lastState(true, 600), QStringLiteral("autoActivateOnLaunch"), true) << true << -1;
        const int week = int(ActivationTimer::longest.count());
        QTest::newRow("a month away resumes for a week") << lastState(true, 30 * 24 * 3600) << true << week;
        QJsonObject farOff = lastState(true);
        farOff[QStringLiteral("lastActiveUntil")] = 1e300;
        QTest::newRow("an end of 1e300 resumes for a week") << farOff << true << week;
        farOff[QStringLiteral("lastActiveUntil")] = -1e300;
        QTest::newRow("an end of -1e300 has passed") << farOff << false << -1;
    }

    void resumesAtStart()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(bool, active);
        QFETCH(int, timerLeft);
        storeSettings(settings);
        FakeApp app(settingsPath());
        JsonSettingsStore& store = app.store;
        AppState& state = app.start();
        QVERIFY(!state.reasons().isActive());

        // The resumed activation is posted; a marker posted after it shows it has run.
        bool markerSeen = false;
        QMetaObject::invokeMethod(
            &state, [&markerSeen] { markerSeen = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(markerSeen);
        QCOMPARE(state.reasons().isActive(), active);
        const auto remaining = state.activationTimer().remaining();
        QCOMPARE(remaining.has_value(), timerLeft >= 0);
        if (remaining)
            QVERIFY2(remaining->count() > timerLeft - 10 && remaining->count() <= timerLeft,
                     qPrintable(QString::number(remaining->count())));
        // A timed activation that ended while the program was not running is not resumed again.
        if (QTest::currentDataTag() == QLatin1String("timed activation ended meanwhile"))
            QCOMPARE(store.boolForKey(QStringLiteral("lastActive")).value_or(false), false);
    }

    void keepsTheStateForTheNextRun()
    {
        FakeApp app(settingsPath());
        JsonSettingsStore& store = app.store;
        AppState& state = app.start();
        const auto stored = [&store] {
            return store.boolForKey(QStringLiteral("lastActive")).value_or(false);
        };
        const auto storedUntil = [&store] { return store.value(QStringLiteral("lastActiveUntil")); };

        state.activate();
        QVERIFY(stored());
        QVERIFY(!storedUntil());

        state.deactivate();
        QVERIFY(!stored());

        state.activateFor(std::chrono::seconds(90));
        QVERIFY(stored());
        QVERIFY(storedUntil());
        const qint64 until = storedUntil()->toInteger();
        QVERIFY(qAbs(until - (QDateTime::currentSecsSinceEpoch() + 90)) <= 2);

        // Turning the option off forgets it; on again remembers the running activation.
        state.setRestoreLastConfig(false);
        QVERIFY(!stored());
        QVERIFY(!storedUntil());
        state.setRestoreLastConfig(true);
        QVERIFY(stored());
        QVERIFY(storedUntil());

        // Quitting deactivates, but the next run resumes what was running.
        state.deactivateForQuit();
        QVERIFY(!state.reasons().isActive());
        QVERIFY(stored());
        QVERIFY(storedUntil());
    }

    // What a trigger or a hold keeps awake is not resumed as the user's activation, and its
    // flips leave the file alone; the user's activation ending under a hold is remembered.
    void onlyTheUsersOwnActivationIsKept()
    {
        FakeApp app(settingsPath());
        JsonSettingsStore& store = app.store;
        AppState& state = app.start();
        const auto stored = [&store] {
            return store.boolForKey(QStringLiteral("lastActive")).value_or(false);
        };

        const quint64 hold = state.holdWhile(QStringLiteral("make is running"));
        QVERIFY(state.reasons().isActive());
        state.releaseHold(hold);
        state.holdWhile(QStringLiteral("make is running"));
        QVERIFY(state.reasons().isActive());
        bool markerSeen = false;
        QMetaObject::invokeMethod(
            &state, [&markerSeen] { markerSeen = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(markerSeen);
        QVERIFY(!QFile::exists(settingsPath()));

        state.activateFor(std::chrono::seconds(1));
        QVERIFY(stored());
        QTRY_VERIFY(!state.activationTimer().isRunning());
        QVERIFY(state.reasons().isActive()); // the hold
        QTRY_VERIFY(!stored());
    }
};

QTEST_MAIN(RestoreStateTest)
#include "test_restore_state.moc"
