// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeFocus.h"
#include "platform/focus/LinuxFocus.h"
#include "services/FullscreenWatcher.h"

#include <QSignalSpy>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

Q_DECLARE_METATYPE(FocusSupport)

class FullscreenWatcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void staysOffWhereTheSessionCannotTell_data()
    {
        QTest::addColumn<FocusSupport>("support");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Wayland")
            << FocusSupport::notOnWayland
            << "Not available on Wayland: the desktop does not tell which window is fullscreen";
        QTest::newRow("no X server") << FocusSupport::noDisplay << "Not available: no X server answers";
    }
    void staysOffWhereTheSessionCannotTell()
    {
        QFETCH(FocusSupport, support);
        QFETCH(QString, reason);
        FakeFocus focus;
        focus.supportHere = support;
        focus.window = {true, QStringLiteral("Totem"), false};
        FullscreenWatcher watcher(focus);
        watcher.setEnabled(true);
        QVERIFY(!watcher.isAvailable());
        QCOMPARE(watcher.unavailableReason(), reason);
        QVERIFY(!watcher.isEnabled());
        QVERIFY(!focus.handler);
        QVERIFY(!watcher.isHolding());
    }

    // An X connection on a Wayland desktop sees only Xwayland's windows: never used there.
    void waylandSessionsHaveNoFocusSource()
    {
        QCOMPARE(createFocusPlatform(SessionType::wayland)->support(), FocusSupport::notOnWayland);
    }

    void holdsWhileTheFocusedWindowIsFullscreen()
    {
        FakeFocus focus;
        focus.window = {true, QStringLiteral("Totem"), false};
        FullscreenWatcher watcher(focus);
        QVERIFY(watcher.isAvailable());
        QVERIFY(watcher.unavailableReason().isEmpty());
        QVERIFY(!watcher.isHolding());

        watcher.setEnabled(true);
        QCOMPARE(watcher.holdingLabel(), QStringLiteral("Totem is fullscreen"));
        focus.focus({true, QString(), false});
        QCOMPARE(watcher.holdingLabel(), QStringLiteral("A fullscreen window is focused"));

        QSignalSpy changes(&watcher, &ObservableObject::willChange);
        focus.focus({false, QStringLiteral("Firefox"), false});
        QVERIFY(!watcher.isHolding());
        QVERIFY(watcher.holdingLabel().isEmpty());
        // A window that is not fullscreen retitling itself changes nothing.
        focus.focus({false, QStringLiteral("Firefox — page two"), false});
        QCOMPARE(changes.count(), 1);

        focus.focus({true, QStringLiteral("Totem"), false});
        watcher.setEnabled(false);
        QVERIFY(!focus.handler);
        QVERIFY(!watcher.isHolding());
    }

    // The panel taking the focus from a film: the film's state holds, also when it changed
    // just before.
    void ourOwnWindowsKeepTheStateOfTheWindowBefore()
    {
        FakeFocus focus;
        focus.window = {true, QStringLiteral("Totem"), false};
        FullscreenWatcher watcher(focus);
        watcher.setEnabled(true);
        focus.focus({false, QStringLiteral("Stayvane"), true});
        QCOMPARE(watcher.holdingLabel(), QStringLiteral("Totem is fullscreen"));
        focus.focus({false, QStringLiteral("Totem"), false});
        focus.focus({true, QStringLiteral("mpv"), false});
        focus.focus({false, QStringLiteral("Stayvane"), true});
        QTRY_COMPARE(watcher.holdingLabel(), QStringLiteral("mpv is fullscreen"));
        focus.focus({false, QStringLiteral("Firefox"), false});
        QTRY_VERIFY(!watcher.isHolding());
    }

    // A window flipping in and out of fullscreen as fast as it can costs a few updates a
    // second, and the state it ends in is applied.
    void stormIsAppliedAFewTimesASecond()
    {
        FakeFocus focus;
        FullscreenWatcher watcher(focus);
        watcher.setEnabled(true);
        QSignalSpy changes(&watcher, &ObservableObject::willChange);
        for (int flip = 0; flip < 10000; ++flip)
            focus.focus({flip % 2 == 0, QStringLiteral("Totem"), false});
        QCOMPARE(changes.count(), ChangeThrottle::defaultRunsPerSecond - 1);
        QVERIFY(watcher.isHolding());
        QTRY_COMPARE(changes.count(), ChangeThrottle::defaultRunsPerSecond);
        QVERIFY(!watcher.isHolding());
    }
};

QTEST_GUILESS_MAIN(FullscreenWatcherTest)
#include "test_fullscreen_watcher.moc"
