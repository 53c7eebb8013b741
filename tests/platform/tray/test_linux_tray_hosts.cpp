// SPDX-License-Identifier: GPL-3.0-or-later

// The tray hosts of a private session as they come and go: a StatusNotifierWatcher on the
// bus that gains and loses its host, and trayer (an XEmbed tray) started late and killed.
#include "DBusMock.h"
#include "EventLoop.h"
#include "platform/tray/LinuxTrayHosts.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// A watcher whose host is registered or not; the signal says when that changes.
std::unique_ptr<DBusMock> startWatcher(bool hostRegistered)
{
    auto watcher = DBusMock::startObject(watcherService, "/StatusNotifierWatcher", watcherService);
    if (watcher)
        watcher->call(mockInterface, "AddProperty",
                      {watcherService, "IsStatusNotifierHostRegistered",
                       QVariant::fromValue(QDBusVariant(hostRegistered))});
    return watcher;
}

void setHostRegistered(const DBusMock& watcher, bool registered)
{
    watcher.call(
        "org.freedesktop.DBus.Properties", "Set",
        {watcherService, "IsStatusNotifierHostRegistered", QVariant::fromValue(QDBusVariant(registered))});
    watcher.call(mockInterface, "EmitSignal",
                 {watcherService,
                  registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", "",
                  QVariantList{}});
}

std::unique_ptr<QProcess> startTrayer()
{
    auto trayer = std::make_unique<QProcess>();
    trayer->start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                             "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"});
    return trayer->waitForStarted() ? std::move(trayer) : nullptr;
}

struct Reports
{
    QList<TrayHosts> seen;
    TrayHosts last() const { return seen.isEmpty() ? TrayHosts{} : seen.last(); }
};

} // namespace

namespace stayvane {

char* toString(const TrayHosts& hosts)
{
    return qstrdup(QStringLiteral("{statusNotifier %1, xembed %2}")
                       .arg(hosts.statusNotifier)
                       .arg(hosts.xembed)
                       .toUtf8()
                       .constData());
}

} // namespace stayvane

class LinuxTrayHostsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A host counts once the watcher says one is registered: read when the watcher
    // appears, followed through its signals, gone with the watcher.
    void statusNotifierHostFollowsTheWatcher()
    {
        LinuxTrayHosts hosts(DBusMock::bus(), "wayland");
        QVERIFY(hosts.hasDisplay());
        Reports reports;
        hosts.startWatching([&reports](const TrayHosts& now) { reports.seen << now; });
        QTRY_COMPARE(reports.seen.size(), 1);
        QCOMPARE(reports.last(), TrayHosts{});

        auto watcher = startWatcher(false);
        QVERIFY(watcher);
        setHostRegistered(*watcher, true);
        QTRY_COMPARE(reports.last(), (TrayHosts{true, false}));
        setHostRegistered(*watcher, false);
        QTRY_COMPARE(reports.last(), TrayHosts{});

        // A watcher that comes with its host already registered (a shell extension switched
        // on), and goes without a word (switched off).
        watcher.reset();
        watcher = startWatcher(true);
        QVERIFY(watcher);
        QTRY_COMPARE(reports.last(), (TrayHosts{true, false}));
        watcher.reset();
        QTRY_COMPARE(reports.last(), TrayHosts{});
        QCOMPARE(reports.seen.size(), 5);

        hosts.stopWatching();
        watcher = startWatcher(true);
        QVERIFY(watcher);
        // Nothing is reported once stopped: what the bus said before its answer to a
        // marker call has been delivered by now.
        QVERIFY(DBusMock::bus().interface()->isServiceRegistered(watcherService));
        QVERIFY(waitForEventLoopTurns());
        QCOMPARE(reports.seen.size(), 5);
    }

    // An XEmbed tray is the owner of _NET_SYSTEM_TRAY_S0: trayer started late, killed, and
    // started again. A program drawn through Wayland does not look for one.
    void xembedTrayFollowsTheManagerSelection()
    {
        LinuxTrayHosts hosts(DBusMock::bus(), "xcb");
        Reports reports;
        hosts.startWatching([&reports](const TrayHosts& now) { reports.seen << now; });
        QTRY_COMPARE(reports.seen.size(), 1);
        QCOMPARE(reports.last(), TrayHosts{});

        auto trayer = startTrayer();
        QVERIFY(trayer);
        QTRY_COMPARE_WITH_TIMEOUT(reports.last(), (TrayHosts{false, true}), 10000);
        trayer->kill();
        trayer->waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(reports.last(), TrayHosts{}, 10000);
        trayer = startTrayer();
        QVERIFY(trayer);
        QTRY_COMPARE_WITH_TIMEOUT(reports.last(), (TrayHosts{false, true}), 10000);
        QCOMPARE(reports.seen, (QList<TrayHosts>{{}, {false, true}, {}, {false, true}}));

        LinuxTrayHosts onWayland(DBusMock::bus(), "wayland");
        Reports waylandReports;
        onWayland.startWatching([&waylandReports](const TrayHosts& now) { waylandReports.seen << now; });
        QTRY_COMPARE(waylandReports.seen.size(), 1);
        QCOMPARE(waylandReports.last(), TrayHosts{});
        trayer->terminate();
        trayer->waitForFinished();
    }

    void offscreenHasNoDisplay() { QVERIFY(!LinuxTrayHosts(DBusMock::bus(), "offscreen").hasDisplay()); }
};

QTEST_GUILESS_MAIN(LinuxTrayHostsTest)
#include "test_linux_tray_hosts.moc"
