// SPDX-License-Identifier: GPL-3.0-or-later
// Runs inside a real GNOME Shell or KDE Plasma session (with-services --gnome / --kde), whose
// logind is the bench's mock on the same bus.
#include "Logind.h"
#include "platform/dbus/DBusCall.h"
#include "platform/power/LinuxPower.h"
#include "services/SleepService.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// PowerDevil enforces an inhibition about 5 s after it was asked for.
constexpr int desktopWaitMs = 20000;

const bool onGnome = qEnvironmentVariable("STAYVANE_DESKTOP") == "gnome";

QVariantList callDesktop(const QString& service, const QString& path, const QString& interface,
                         const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = DBusMock::bus().call(message, QDBus::Block, 25000);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QVariantList{};
}

QVariantList gnomeSession(const QString& method, const QVariantList& arguments = {})
{
    return callDesktop("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
                       method, arguments);
}

QVariantList policyAgent(const QString& method, const QVariantList& arguments = {})
{
    return callDesktop("org.kde.Solid.PowerManagement.PolicyAgent",
                       "/org/kde/Solid/PowerManagement/PolicyAgent",
                       "org.kde.Solid.PowerManagement.PolicyAgent", method, arguments);
}

// What the desktop itself holds off, in its own words: gnome-session's idle (8) and suspend
// (4) flags, or PowerDevil's ChangeScreenSettings (4) and InterruptSession (1) policies.
struct DesktopHolds
{
    bool idle = false;
    bool suspend = false;
    bool operator==(const DesktopHolds&) const = default;
};

char* toString(const DesktopHolds& holds)
{
    return QTest::toString(QStringLiteral("idle %1, suspend %2").arg(holds.idle).arg(holds.suspend));
}

DesktopHolds desktopHolds()
{
    if (onGnome)
        return {gnomeSession("IsInhibited", {8u}).value(0).toBool(),
                gnomeSession("IsInhibited", {4u}).value(0).toBool()};
    return {policyAgent("HasInhibition", {4u}).value(0).toBool(),
            policyAgent("HasInhibition", {1u}).value(0).toBool()};
}

// The desktop's own list, for the record: "app flags=N" (GNOME) or "who: why" (KDE).
QStringList desktopList()
{
    QStringList rows;
    if (onGnome) {
        const QDBusArgument paths = gnomeSession("GetInhibitors").value(0).value<QDBusArgument>();
        paths.beginArray();
        while (!paths.atEnd()) {
            QDBusObjectPath path;
            paths >> path;
            const auto ask = [&](const char* method) {
                return callDesktop("org.gnome.SessionManager", path.path(),
                                   "org.gnome.SessionManager.Inhibitor", method)
                    .value(0);
            };
            rows << ask("GetAppId").toString() + " flags=" + QString::number(ask("GetFlags").toUInt());
        }
        paths.endArray();
        return rows;
    }
    const QDBusArgument list = policyAgent("ListInhibitions").value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString who, why;
        list.beginStructure();
        list >> who >> why;
        list.endStructure();
        rows << who + ": " + why;
    }
    list.endArray();
    return rows;
}

// Locks that refuse a suspend, shutdown or reboot the user asks for, from anyone.
QList<QStringList> blockingLocks()
{
    QList<QStringList> found;
    for (const QStringList& lock : logindInhibitors()) {
        const QStringList what = lock.value(0).split(':');
        if (lock.value(3) == "block" && (what.contains("sleep") || what.contains("shutdown")))
            found << lock;
    }
    return found;
}

QStringList ourLocks()
{
    QStringList kinds;
    for (const QStringList& lock : logindInhibitors())
        if (lock.value(1) == "Stayvane")
            kinds << lock.value(0) + " " + lock.value(3);
    kinds.sort();
    return kinds;
}

} // namespace

// Each row of the Awake tab alone, and all of them, held on the real desktop: logind never
// lists a sleep or shutdown block lock, ours or one the desktop takes for us, while the
// desktop still holds off its own idle handling.
class PowerOnDesktopTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(dbus::nameHasOwner(DBusMock::bus(), "org.freedesktop.login1"), "the bench's logind mock");
        QCOMPARE(ourLocks(), QStringList());
        QCOMPARE(blockingLocks(), QList<QStringList>());
    }

    // Without this the checks below would prove nothing: gnome-session takes its logind
    // locks on the system bus, which on the bench is the bus of logind's mock.
    void gnomeSessionLocksReachThisLogind()
    {
        if (!onGnome)
            QSKIP("gnome-session runs on GNOME only");
        const uint cookie =
            gnomeSession("Inhibit", {"org.stayvane.Probe", 0u, "probe", 4u}).value(0).toUInt();
        QVERIFY(cookie != 0);
        QTRY_COMPARE(blockingLocks().size(), 1);
        QCOMPARE(blockingLocks().first().mid(0, 1) + blockingLocks().first().mid(2),
                 (QStringList{"sleep", "user session inhibited", "block"}));
        gnomeSession("Uninhibit", {cookie});
        QTRY_COMPARE(blockingLocks(), QList<QStringList>());
    }

    void rowsHoldNoSleepLock_data()
    {
        QTest::addColumn<bool>("display");
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("lid");
        QTest::addColumn<QStringList>("locks");
        QTest::addColumn<DesktopHolds>("holds");
        // On GNOME the system row keeps the session from going idle: gnome-session's suspend
        // flag would be a logind sleep lock. KDE's PowerDevil holds off its idle suspend for
        // the portal's suspend flag without a logind lock, and for a screen kept on.
        const DesktopHolds systemHolds = onGnome ? DesktopHolds{true, false} : DesktopHolds{false, true};
        QTest::newRow("display sleep")
            << true << false << false << QStringList() << DesktopHolds{true, !onGnome};
        QTest::newRow("system sleep") << false << true << false << QStringList{"idle block"} << systemHolds;
        QTest::newRow("lid sleep") << false << false << true << QStringList{"handle-lid-switch block"}
                                   << DesktopHolds{};
        QTest::newRow("every row") << true << true << true
                                   << QStringList{"handle-lid-switch block", "idle block"}
                                   << DesktopHolds{true, !onGnome};
    }
    void rowsHoldNoSleepLock()
    {
        QFETCH(bool, display);
        QFETCH(bool, system);
        QFETCH(bool, lid);
        QFETCH(QStringList, locks);
        QFETCH(DesktopHolds, holds);
        LinuxPower power(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        SleepService sleep(power);

        sleep.setPreventDisplaySleep(display);
        sleep.setPreventSystemSleep(system);
        sleep.setPreventScreenSaver(display && system && lid);
        sleep.setPreventAutoLock(display && system && lid);
        sleep.setPreventLidSleep(lid);
        QTRY_VERIFY(!sleep.isWaitingForAnswers());
        QVERIFY(sleep.unheldInhibitors().isEmpty());
        // Once the desktop holds something for us, whatever it asked logind for on our behalf
        // came before.
        if (holds != DesktopHolds{})
            QTRY_VERIFY_WITH_TIMEOUT(desktopHolds() != DesktopHolds{}, desktopWaitMs);
        QCOMPARE(blockingLocks(), QList<QStringList>());
        QTRY_COMPARE_WITH_TIMEOUT(desktopHolds(), holds, desktopWaitMs);
        QTRY_COMPARE(ourLocks(), locks);
        QCOMPARE(blockingLocks(), QList<QStringList>());
        qInfo().noquote() << "logind:" << logindInhibitors() << "\n desktop:" << desktopList();

        sleep.allowSleep();
        QTRY_COMPARE_WITH_TIMEOUT(desktopHolds(), DesktopHolds{}, desktopWaitMs);
        QTRY_COMPARE(ourLocks(), QStringList());
    }
};

QTEST_GUILESS_MAIN(PowerOnDesktopTest)
#include "test_power_on_desktop.moc"
