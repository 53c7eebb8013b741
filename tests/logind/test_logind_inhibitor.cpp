// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "Logind.h"
#include "platform/logind/LogindInhibitor.h"

#include <QTest>
#include <cerrno>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Tests LogindInhibitor against a mocked logind: taking, moving, replacing and dropping a lock,
// and what happens when logind restarts or is absent. The inhibitor's own state is checked with
// isHeld, and the service's view with logindInhibitors. The two can differ for a moment, since
// logind notices a dropped lock on its own time, so counts are waited for.
const QString lidSwitch = QStringLiteral("handle-lid-switch");
const QString idle = QStringLiteral("idle");
const QString who = QStringLiteral("Stayvane");
const QString why = QStringLiteral("test");

} // namespace

class LogindInhibitorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heldWhileItsOwnerLives()
    {
        auto logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        QVERIFY(logind);
        {
            // The inner scope ends the inhibitors while the mock is still running, so the final
            // count of zero shows that destruction releases the lock.
            LogindInhibitor inhibitor;
            QCOMPARE(inhibitor.acquire(DBusMock::bus(), lidSwitch, who, why), 0);
            QVERIFY(inhibitor.isHeld());
            QVERIFY(waitForInhibitorCount(1));
            QCOMPARE(logindInhibitors().first(), (QStringList{lidSwitch, who, why, QStringLiteral("block")}));

            LogindInhibitor marker;
            QCOMPARE(marker.acquire(DBusMock::bus(), idle, who, why), 0);
            QVERIFY(waitForInhibitorCount(2));

            LogindInhibitor moved = std::move(inhibitor);
            // The moved-from object must report nothing held, otherwise two owners would claim one
            // lock.
            QVERIFY(!inhibitor.isHeld());
            QVERIFY(moved.isHeld());
            // The marker released after the move is gone: a lock let go by the move
            // would have gone before it.
            marker.release();
            QVERIFY(waitForInhibitorCount(1));
            QCOMPARE(logindInhibitors().first().first(), lidSwitch);

            // Taking it again replaces the lock instead of stacking a second one.
            QCOMPARE(moved.acquire(DBusMock::bus(), idle, who, why), 0);
            // Waiting for a count of one would pass at once with the old entry, so the condition
            // also asks for the new kind of lock.
            QVERIFY(QTest::qWaitFor([] {
                const auto listed = logindInhibitors();
                return listed.size() == 1 && listed.first().first() == idle;
            }));
        }
        QVERIFY(waitForInhibitorCount(0));
    }

    // A restarted logind knows nothing of the old locks: they are taken from the new one,
    // and a refusal leaves the lock released and tells its owner.
    void followsLogindRestarts()
    {
        auto logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        QVERIFY(logind);
        LogindInhibitor inhibitor;
        QList<int> outcomes;
        inhibitor.setRestartHandler([&outcomes](int status) { outcomes << status; });
        QCOMPARE(inhibitor.acquire(DBusMock::bus(), idle, who, why), 0);
        LogindInhibitor released;
        QCOMPARE(released.acquire(DBusMock::bus(), lidSwitch, who, why), 0);
        // Released before the restart, so it must not be taken again: the new logind may list only
        // the idle lock.
        released.release();

        // Frees the bus name before the successor claims it.
        logind.reset();
        logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        QVERIFY(logind);
        // One outcome, 0, for the retaken lock. The first acquire reports through its return value
        // and does not call the handler.
        QTRY_COMPARE(outcomes, QList<int>{0});
        QVERIFY(inhibitor.isHeld());
        QVERIFY(waitForInhibitorCount(1));
        QCOMPARE(logindInhibitors().first(), (QStringList{idle, who, why, QStringLiteral("block")}));

        logind.reset();
        // This Manager object is started without the logind template, so the attempt to retake the
        // lock fails and the handler gets a negative status.
        logind = DBusMock::startObject("org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager");
        QVERIFY(logind);
        QTRY_COMPARE(outcomes.size(), 2);
        QVERIFY(outcomes.last() < 0);
        QVERIFY(!inhibitor.isHeld());
    }

    void noLogindIsMissing()
    {
        LogindInhibitor inhibitor;
        QCOMPARE(inhibitor.acquire(DBusMock::bus(), lidSwitch, who, why), -ENOENT);
        QVERIFY(!inhibitor.isHeld());
        // Releasing a lock that was never obtained is allowed.
        inhibitor.release();
    }
};

QTEST_GUILESS_MAIN(LogindInhibitorTest)
#include "test_logind_inhibitor.moc"
