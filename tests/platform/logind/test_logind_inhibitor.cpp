// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "Logind.h"
#include "platform/logind/LogindInhibitor.h"

#include <QTest>
#include <cerrno>
#include <optional>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const QString lidSwitch = QStringLiteral("handle-lid-switch");
const QString idle = QStringLiteral("idle");
const QString who = QStringLiteral("Stayvane");
const QString why = QStringLiteral("test");
const QString block = QStringLiteral("block");

// Asks for the lock and waits for logind's answer; the status it gave.
int acquired(LogindInhibitor& inhibitor, const QString& what, QString* detail = nullptr)
{
    std::optional<int> outcome;
    inhibitor.acquire(DBusMock::bus(), what, who, why, block, [&](int status, const QString& text) {
        outcome = status;
        if (detail)
            *detail = text;
    });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
        return 1;
    return *outcome;
}

} // namespace

class LogindInhibitorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heldWhileItsOwnerLives()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        {
            LogindInhibitor inhibitor;
            inhibitor.acquire(DBusMock::bus(), lidSwitch, who, why);
            QVERIFY(inhibitor.isPending());
            QVERIFY(!inhibitor.isHeld());
            QTRY_VERIFY(inhibitor.isHeld());
            QVERIFY(!inhibitor.isPending());
            QVERIFY(waitForInhibitorCount(1));
            QCOMPARE(logindInhibitors().first(), (QStringList{lidSwitch, who, why, block}));

            LogindInhibitor marker;
            QCOMPARE(acquired(marker, idle), 0);
            QVERIFY(waitForInhibitorCount(2));

            LogindInhibitor moved = std::move(inhibitor);
            QVERIFY(!inhibitor.isHeld());
            QVERIFY(moved.isHeld());
            // The marker released after the move is gone: a lock let go by the move
            // would have gone before it.
            marker.release();
            QVERIFY(waitForInhibitorCount(1));
            QCOMPARE(logindInhibitors().first().first(), lidSwitch);

            // Taking it again replaces the lock instead of stacking a second one.
            QCOMPARE(acquired(moved, idle), 0);
            QVERIFY(QTest::qWaitFor([] {
                const auto listed = logindInhibitors();
                return listed.size() == 1 && listed.first().first() == idle;
            }));
        }
        QVERIFY(waitForInhibitorCount(0));
    }

    // Released (or moved and destroyed) before logind answered: the granted lock is given
    // back at once. The lock taken afterwards is the marker that the answers came.
    void answerAfterReleaseIsGivenBack()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        LogindInhibitor released;
        bool answered = false;
        released.acquire(DBusMock::bus(), lidSwitch, who, why, block,
                         [&](int, const QString&) { answered = true; });
        released.release();
        {
            LogindInhibitor pending;
            pending.acquire(DBusMock::bus(), lidSwitch, who, why);
            LogindInhibitor moved = std::move(pending);
        }
        LogindInhibitor marker;
        QCOMPARE(acquired(marker, idle), 0);
        QVERIFY(waitForInhibitorCount(1));
        QCOMPARE(logindInhibitors().first().first(), idle);
        QVERIFY(!answered);
    }

    // A restarted logind knows nothing of the old locks: they are taken from the new one,
    // and a refusal leaves the lock released and tells its owner.
    void followsLogindRestarts()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        LogindInhibitor inhibitor;
        QList<int> outcomes;
        inhibitor.setRestartHandler([&outcomes](int status) { outcomes << status; });
        QCOMPARE(acquired(inhibitor, idle), 0);
        LogindInhibitor released;
        QCOMPARE(acquired(released, lidSwitch), 0);
        released.release();

        logind.reset();
        logind = startLogind();
        QVERIFY(logind);
        QTRY_COMPARE(outcomes, QList<int>{0});
        QVERIFY(inhibitor.isHeld());
        QVERIFY(waitForInhibitorCount(1));
        QCOMPARE(logindInhibitors().first(), (QStringList{idle, who, why, block}));

        logind.reset();
        logind = DBusMock::startObject("org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager");
        QVERIFY(logind);
        QTRY_COMPARE(outcomes.size(), 2);
        QVERIFY(outcomes.last() < 0);
        QVERIFY(!inhibitor.isHeld());
    }

    // A suspend that cost a lock: after PrepareForSleep(false) the lock logind no longer
    // lists is taken again, and the one it still lists is left alone.
    void takesLostLocksAgainAfterResume()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        const QString manager = "org.freedesktop.login1.Manager";
        logind->addMethod(manager, "ForgetIdleLocks", "", "",
                          "self.locks[:] = [lock for lock in self.locks if lock[0] != 'idle']");
        LogindInhibitor lostOne;
        QList<int> outcomes;
        lostOne.setRestartHandler([&outcomes](int status) { outcomes << status; });
        QCOMPARE(acquired(lostOne, idle), 0);
        LogindInhibitor keptOne;
        bool keptTakenAgain = false;
        keptOne.setRestartHandler([&](int) { keptTakenAgain = true; });
        QCOMPARE(acquired(keptOne, lidSwitch), 0);

        LogReader log;
        const auto prepareForSleep = [&](bool start) {
            logind->call(
                "org.freedesktop.DBus.Mock", "EmitSignal",
                {manager, "PrepareForSleep", "b", QVariantList{QVariant::fromValue(QDBusVariant(start))}});
        };
        prepareForSleep(true);
        logind->call(manager, "ForgetIdleLocks");
        QVERIFY(waitForInhibitorCount(1));
        prepareForSleep(false);
        QTRY_COMPARE(outcomes, QList<int>{0});
        QVERIFY(lostOne.isHeld());
        QVERIFY(keptOne.isHeld());
        QVERIFY(!keptTakenAgain);
        QVERIFY(log.contains("[INFO] resumed: idle inhibitor taken again"));
        QVERIFY(waitForInhibitorCount(2));
    }

    // No logind, or one that answers with something other than a descriptor: refused with
    // logind's own words, one error line for the wrong type, and nothing held.
    void refusals()
    {
        LogindInhibitor inhibitor;
        QString detail;
        QCOMPARE(acquired(inhibitor, lidSwitch, &detail), -ENOENT);
        QVERIFY(!inhibitor.isHeld());
        QVERIFY(!detail.isEmpty());

        const QString manager = "org.freedesktop.login1.Manager";
        auto odd = DBusMock::startObject("org.freedesktop.login1", "/org/freedesktop/login1", manager);
        QVERIFY(odd);
        odd->addMethod(manager, "Inhibit", "ssss", "u", "ret = 7");
        LogReader log;
        QCOMPARE(acquired(inhibitor, lidSwitch, &detail), -EIO);
        QVERIFY(!inhibitor.isHeld());
        QCOMPARE(detail, "logind answered Inhibit with type \"u\", not a file descriptor");
        QCOMPARE(log.lines(), QStringList{"[ERROR] " + detail});
    }
};

QTEST_GUILESS_MAIN(LogindInhibitorTest)
#include "test_logind_inhibitor.moc"
