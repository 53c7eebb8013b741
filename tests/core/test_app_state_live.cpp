// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "EventLoop.h"
#include "LogReader.h"
#include "Logind.h"
#include "Xrandr.h"
#include "app/SingleInstance.h"
#include "core/AppState.h"
#include "platform/Platform.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/NotificationService.h"

#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

QStringList inhibitorKinds()
{
    QStringList kinds;
    for (const QStringList& inhibitor : logindInhibitors())
        kinds << inhibitor.first();
    kinds.sort();
    return kinds;
}

QStringList notificationTitles(const DBusMock& daemon)
{
    QStringList titles;
    for (const QVariantList& call : daemon.methodCalls("Notify"))
        titles << call.value(3).toString();
    return titles;
}

} // namespace

// AppState on the real backends: Xvfb, logind and a notification server on a private bus.
class AppStateLiveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void activationHoldsDisplayInhibitorsAndNotifies()
    {
        // The mock must own the name before anything asks for it, or the bus starts dunst.
        auto daemon = DBusMock::startTemplate("notification_daemon", "org.freedesktop.Notifications");
        QVERIFY(daemon);
        auto logind = startLogind();
        QVERIFY(logind);
        QTemporaryDir dir;
        JsonSettingsStore store(dir.filePath("settings.json"));
        store.setBool(QStringLiteral("virtualDisplayOnActivation"), true);
        Platform platform = createLinuxPlatform(SingleInstance::applicationId);
        LogReader log;
        AppState state(platform, store);
        QTRY_VERIFY(log.contains("[INFO] Notification auth granted: true"));

        state.activate();

        QVERIFY(state.reasons().isActive());
        // The stored configuration asks for hiDPI; activation creates a plain display.
        QCOMPARE(xrandrMonitors(),
                 (QStringList{"Stayvane Virtual Display 1920/600x1080/340+1920+0", bareScreenMonitor}));
        QCOMPARE(xrandrFramebuffer(), QStringLiteral("3840x1080"));
        // One lid switch lock for the virtual display and "Prevent Lid Sleep", and idle sleep.
        QTRY_COMPARE(inhibitorKinds(), (QStringList{"handle-lid-switch", "idle"}));
        QTRY_COMPARE(notificationTitles(*daemon), QStringList{"Stayvane Activated"});
        QCOMPARE(daemon->methodCalls("Notify").first().value(4).toString(),
                 QStringLiteral("Virtual display created (1920x1080 @ 60Hz). Sleep prevention enabled."));
        QVERIFY(log.contains("[INFO] Activated: 1920x1080 @ 60Hz"));
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(state.reasons().isActive());

        state.deactivate();

        QVERIFY(!state.reasons().isActive());
        QCOMPARE(xrandrMonitors(), QStringList{bareScreenMonitor});
        QCOMPARE(xrandrFramebuffer(), QStringLiteral("1920x1080"));
        QVERIFY(waitForInhibitorCount(0));
        QTRY_COMPARE(notificationTitles(*daemon),
                     (QStringList{"Stayvane Activated", "Stayvane Deactivated"}));
        QVERIFY(log.contains("[INFO] Deactivated"));

        // Muted: activating and deactivating reach the server with nothing. The next
        // notification after unmuting is the first one it sees.
        state.setNotificationsEnabled(false);
        state.activate();
        state.deactivate();
        state.setNotificationsEnabled(true);
        state.notificationService().send("marker", "");
        QTRY_COMPARE(notificationTitles(*daemon).size(), 3);
        QCOMPARE(notificationTitles(*daemon).last(), QStringLiteral("marker"));
    }
};

QTEST_MAIN(AppStateLiveTest)
#include "test_app_state_live.moc"
