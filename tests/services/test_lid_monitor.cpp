// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeLid.h"
#include "LogReader.h"
#include "services/LidMonitor.h"

#include <QSignalSpy>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

QList<bool> published(const QSignalSpy& spy)
{
    QList<bool> values;
    for (const QList<QVariant>& arguments : spy)
        values << arguments.first().toBool();
    return values;
}

} // namespace

class LidMonitorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void start_data()
    {
        QTest::addColumn<bool>("hasSource");
        QTest::addColumn<std::optional<bool>>("closed");
        QTest::addColumn<int>("subscriptionStatus");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<bool>>("values");
        QTest::addColumn<bool>("listening");

        const QString started = "[INFO] Clamshell monitoring started";
        const QString closedLine = "[INFO] Clamshell state changed: closed";
        QTest::newRow("lid closed at start") << true << std::optional<bool>(true) << 0
                                             << QStringList{closedLine, started} << QList<bool>{true} << true;
        QTest::newRow("lid open at start: published again, not logged")
            << true << std::optional<bool>(false) << 0 << QStringList{started} << QList<bool>{false} << true;
        QTest::newRow("no boolean: nothing published")
            << true << std::optional<bool>() << 0 << QStringList{started} << QList<bool>{} << true;
        QTest::newRow("no lid source")
            << false << std::optional<bool>(true) << 0
            << QStringList{"[ERROR] No lid state service (UPower or logind) in this session"} << QList<bool>{}
            << false;
        QTest::newRow("subscription refused: the first reading stays")
            << true << std::optional<bool>(true) << -13
            << QStringList{closedLine, "[ERROR] Failed to register clamshell interest notification: -13"}
            << QList<bool>{true} << false;
    }

    void start()
    {
        QFETCH(bool, hasSource);
        QFETCH(std::optional<bool>, closed);
        QFETCH(int, subscriptionStatus);
        FakeLid lid;
        lid.hasSource = hasSource;
        lid.closed = closed;
        lid.subscriptionStatus = subscriptionStatus;
        LidMonitor monitor(lid);
        QSignalSpy values(&monitor, &LidMonitor::lidStatePublished);
        LogReader log;

        monitor.start();

        QTEST(log.lines(), "lines");
        QTEST(published(values), "values");
        QTEST(monitor.subscription() != 0, "listening");
        QCOMPARE(monitor.isLidClosed(), closed.value_or(false) && hasSource);
    }

    void lidMessagesRereadOnTheNextTurn()
    {
        FakeLid lid;
        LidMonitor monitor(lid);
        monitor.start();
        QSignalSpy values(&monitor, &LidMonitor::lidStatePublished);
        QSignalSpy announced(&monitor, &ObservableObject::willChange);
        LogReader log;
        lid.calls.clear();

        lid.closed = true;
        lid.send(LidMessage::stateChanged);
        QVERIFY(lid.calls.isEmpty()); // not read inside the message
        QCoreApplication::processEvents();
        QCOMPARE(published(values), QList<bool>{true});
        QCOMPARE(announced.size(), 1);
        QCOMPARE(log.lines(), QStringList{"[INFO] Clamshell state changed: closed"});

        // Same state again: delivered again, not logged. Two messages, two readings.
        lid.send(LidMessage::stateChanged);
        lid.send(LidMessage::stateChanged);
        QCoreApplication::processEvents();
        QCOMPARE(published(values), (QList<bool>{true, true, true}));
        QCOMPARE(lid.calls, (QStringList{"read", "read", "read"}));
        QCOMPARE(log.lines().size(), 1);

        // Other messages are not read; a reading that is no boolean publishes nothing.
        lid.send(LidMessage::other);
        lid.closed.reset();
        lid.send(LidMessage::stateChanged);
        QCoreApplication::processEvents();
        QCOMPARE(values.size(), 3);
        QVERIFY(monitor.isLidClosed());

        lid.closed = false;
        lid.send(LidMessage::stateChanged);
        QCoreApplication::processEvents();
        QCOMPARE(published(values).last(), false);
        QCOMPARE(log.lines().last(), "[INFO] Clamshell state changed: open");
    }

    void valueIsAnnouncedBeforeItIsStored()
    {
        FakeLid lid;
        lid.closed = true;
        LidMonitor monitor(lid);
        QList<bool> seen;
        connect(&monitor, &ObservableObject::willChange, this, [&] { seen << monitor.isLidClosed(); });
        monitor.start();
        QCOMPARE(seen, QList<bool>{false});
    }

    void stopReleasesWhatWasTaken()
    {
        FakeLid lid;
        LogReader log;
        {
            LidMonitor idle(lid);
            idle.stop();
            QCOMPARE(log.lines(), QStringList{"[INFO] Clamshell monitoring stopped"});
            QVERIFY(lid.calls.isEmpty());
        }
        LidMonitor monitor(lid);
        monitor.start();
        lid.calls.clear();
        log.reset();
        monitor.stop();
        QCOMPARE(lid.calls, (QStringList{"unsubscribe 9", "release source 7"}));
        QCOMPARE(monitor.lidSource(), 0u);
        QCOMPARE(log.lines(), QStringList{"[INFO] Clamshell monitoring stopped"});

        // A re-read still queued when monitoring stopped reads nothing.
        monitor.start();
        lid.send(LidMessage::stateChanged);
        monitor.stop();
        lid.calls.clear();
        QCoreApplication::processEvents();
        QVERIFY(lid.calls.isEmpty());
    }

    void lidSwitchIsHeldWhileHandled()
    {
        FakeLid lid;
        LidMonitor monitor(lid);
        LogReader log;
        monitor.setHandlesLidSwitch(true);
        monitor.setHandlesLidSwitch(true);
        QVERIFY(lid.lidSwitchHeld);
        QCOMPARE(lid.calls, QStringList{"hold lid switch"});
        monitor.setHandlesLidSwitch(false);
        monitor.setHandlesLidSwitch(false);
        QVERIFY(!lid.lidSwitchHeld);
        QCOMPARE(log.lines(),
                 (QStringList{"[INFO] Lid switch inhibitor taken", "[INFO] Lid switch inhibitor released"}));

        // A refusal is logged and tried again at the next request.
        lid.lidSwitchStatus = -13;
        log.reset();
        monitor.setHandlesLidSwitch(true);
        QVERIFY(!monitor.handlesLidSwitch());
        QCOMPARE(log.lines(), QStringList{"[ERROR] Failed to take lid switch inhibitor: -13"});
        lid.lidSwitchStatus = 0;
        monitor.setHandlesLidSwitch(true);
        QVERIFY(lid.lidSwitchHeld);
    }
};

QTEST_GUILESS_MAIN(LidMonitorTest)
#include "test_lid_monitor.moc"
