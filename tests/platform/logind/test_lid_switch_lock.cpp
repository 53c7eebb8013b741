// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "Logind.h"
#include "platform/logind/LidSwitchLock.h"

#include <QTest>
#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const QString keepAwake = QStringLiteral("Stayvane: kept awake by the user");
const QString playing = QStringLiteral("Stayvane: mpv is playing");
const QString automatic = QStringLiteral("Stayvane: follows the lid in automatic mode");
const QString display = QStringLiteral("Stayvane: a virtual display is in use");

// The names of the lid switch locks logind lists for us.
QStringList lidLocks()
{
    QStringList names;
    for (const QStringList& inhibitor : logindInhibitors())
        if (inhibitor.value(0) == "handle-lid-switch" && inhibitor.value(1) == "Stayvane")
            names << inhibitor.value(2);
    return names;
}

std::shared_ptr<LidSwitchLock> lock()
{
    return LidSwitchLock::on(DBusMock::bus());
}

// Takes a hold and waits for its answer.
LidSwitchLock::Hold heldBy(LidSwitchUser user, const QString& reason, int* status = nullptr)
{
    std::optional<int> answer;
    LidSwitchLock::Hold hold =
        lock()->hold(user, reason, [&answer](int result, const QString&) { answer = result; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 10000))
        answer = 1;
    if (status)
        *status = *answer;
    return hold;
}

// Reads logind's list over and over in another thread and keeps the fewest lid locks seen:
// a hand-over that lets go of the old lock before the new one holds shows as 0.
class GapWatch
{
public:
    GapWatch()
        : m_thread([this] {
              while (!m_stop)
                  m_fewest = std::min(m_fewest.load(), int(lidLocks().size()));
          })
    {}
    ~GapWatch() { stop(); }
    int stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_fewest;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_fewest{1000};
    std::thread m_thread;
};

} // namespace

class LidSwitchLockTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whoever holds it, logind lists one lock, named by keep-awake, else automatic mode, else
    // a virtual display; it goes with the last hold.
    void oneLockNamedByItsFirstUser()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        int status = 1;
        LidSwitchLock::Hold screen = heldBy(LidSwitchUser::virtualDisplay, display, &status);
        QCOMPARE(status, 0);
        QTRY_COMPARE(lidLocks(), QStringList{display});

        LidSwitchLock::Hold lid = heldBy(LidSwitchUser::automaticMode, automatic, &status);
        QCOMPARE(status, 0);
        QTRY_COMPARE(lidLocks(), QStringList{automatic});

        LidSwitchLock::Hold awake = heldBy(LidSwitchUser::keepAwake, keepAwake, &status);
        QCOMPARE(status, 0);
        QTRY_COMPARE(lidLocks(), QStringList{keepAwake});

        // A later display changes nothing; the newest keep-awake reason names it.
        LidSwitchLock::Hold second = heldBy(LidSwitchUser::virtualDisplay, display, &status);
        QCOMPARE(status, 0);
        LidSwitchLock::Hold renamed = heldBy(LidSwitchUser::keepAwake, playing, &status);
        QCOMPARE(status, 0);
        QTRY_COMPARE(lidLocks(), QStringList{playing});
        renamed.release();
        QTRY_COMPARE(lidLocks(), QStringList{keepAwake});

        lid.release();
        awake.release();
        QTRY_COMPARE(lidLocks(), QStringList{display});
        screen.release();
        QVERIFY(lock()->isHeld());
        second = {};
        QTRY_COMPARE(lidLocks(), QStringList());
        QVERIFY(!lock()->isHeld());
    }

    // Users handing the lock over, and renaming it as the reasons change, never leave the lid
    // switch to the system in between.
    void handOverWithoutAGap()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        LidSwitchLock::Hold screen = heldBy(LidSwitchUser::virtualDisplay, display);
        QTRY_COMPARE(lidLocks(), QStringList{display});

        GapWatch watch;
        LidSwitchLock::Hold lid = heldBy(LidSwitchUser::automaticMode, automatic);
        screen.release();
        QTRY_COMPARE(lidLocks(), QStringList{automatic});
        // As the inhibitors are renamed: the new one is taken, then the old one let go.
        LidSwitchLock::Hold awake = heldBy(LidSwitchUser::keepAwake, keepAwake);
        QTRY_COMPARE(lidLocks(), QStringList{keepAwake});
        for (const QString& reason : {playing, keepAwake, playing}) {
            LidSwitchLock::Hold next = heldBy(LidSwitchUser::keepAwake, reason);
            awake = std::move(next);
            QTRY_COMPARE(lidLocks(), QStringList{reason});
        }
        awake.release();
        QTRY_COMPARE(lidLocks(), QStringList{automatic});
        QCOMPARE(watch.stop(), 1);
    }

    // A held lock is taken again from a restarted logind under its name; one that logind
    // will not grant again is reported lost to every hold.
    void followsLogindRestarts()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        QList<int> lost;
        std::optional<int> answer;
        LidSwitchLock::Hold awake = lock()->hold(
            LidSwitchUser::keepAwake, playing, [&answer](int status, const QString&) { answer = status; },
            [&lost](int status) { lost << status; });
        LidSwitchLock::Hold lid = lock()->hold(LidSwitchUser::automaticMode, automatic, {},
                                               [&lost](int status) { lost << status; });
        QTRY_COMPARE(answer, std::optional<int>(0));

        logind.reset();
        logind = startLogind();
        QVERIFY(logind);
        QTRY_COMPARE(lidLocks(), QStringList{playing});
        QTRY_VERIFY(lock()->isHeld());

        logind.reset();
        logind = DBusMock::startObject("org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager");
        QVERIFY(logind);
        QTRY_COMPARE(lost.size(), 2);
        QVERIFY(lost.first() < 0 && lost.last() < 0);
        QVERIFY(!lock()->isHeld());
    }

    // Without logind every waiting hold hears the refusal; a new hold asks again.
    void refusedThenAskedAgain()
    {
        int status = 0;
        LidSwitchLock::Hold lid = heldBy(LidSwitchUser::automaticMode, automatic, &status);
        QCOMPARE(status, -ENOENT);
        QVERIFY(!lock()->isHeld());

        auto logind = startLogind();
        QVERIFY(logind);
        LidSwitchLock::Hold awake = heldBy(LidSwitchUser::keepAwake, keepAwake, &status);
        QCOMPARE(status, 0);
        QTRY_COMPARE(lidLocks(), QStringList{keepAwake});
        awake.release();
        QTRY_COMPARE(lidLocks(), QStringList{automatic});
        lid.release();
        QTRY_COMPARE(lidLocks(), QStringList());
    }
};

QTEST_GUILESS_MAIN(LidSwitchLockTest)
#include "test_lid_switch_lock.moc"
