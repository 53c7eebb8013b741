// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "Logind.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <climits>
#include <csignal>
#include <memory>
#include <unistd.h>

using namespace stayvane::test;

namespace {

const QString binary = qEnvironmentVariable("STAYVANE_BINARY");
const QString fallbackMessage = "Stayvane is not running; holding the sleep inhibitor myself";

// A stayvane client or a plain child of the test, stopped by PID at the end whatever happened.
struct Child : QProcess
{
    Child(const QString& program, const QStringList& arguments)
    {
        setProcessChannelMode(QProcess::SeparateChannels);
        start(program, arguments);
        waitForStarted();
    }
    ~Child() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(5000);
        }
    }
    QString errors() { return QString::fromUtf8(readAllStandardError()); }
};

QStringList inhibitor(const QString& why)
{
    return {"idle", "Stayvane", why, "block"};
}

QDBusMessage callInstance(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall("org.stayvane.Stayvane", "/org/stayvane/Stayvane1",
                                                       "org.stayvane.Stayvane1", method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

bool isActive()
{
    Child status(binary, {"--status"});
    status.waitForFinished(20000);
    return status.exitCode() == 0;
}

} // namespace

class WhileTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DBusMock> m_logind;

private Q_SLOTS:
    void initTestCase()
    {
        m_logind = startLogind();
        QVERIFY(m_logind);
    }

    void exitStatusPassesThrough_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("success") << QStringList{"sleep", "0.2"} << 0 << fallbackMessage;
        QTest::newRow("failure") << QStringList{"false"} << 1 << fallbackMessage;
        QTest::newRow("own status") << QStringList{"sh", "-c", "exit 7"} << 7 << fallbackMessage;
        QTest::newRow("killed by a signal")
            << QStringList{"sh", "-c", "kill -TERM $$"} << 128 + SIGTERM << fallbackMessage;
        QTest::newRow("options belong to the command")
            << QStringList{"sh", "-c", "exit 3", "--while"} << 3 << fallbackMessage;
        QTest::newRow("cannot be run") << QStringList{"stayvane-no-such-command"} << 127
                                       << "cannot run 'stayvane-no-such-command': No such file or directory";
    }

    void exitStatusPassesThrough()
    {
        QFETCH(QStringList, command);
        Child client(binary, QStringList{"--while", "--"} + command);
        QVERIFY(client.waitForFinished(20000));
        QTEST(client.exitCode(), "exitCode");
        QFETCH(QString, message);
        const QString errors = client.errors();
        QVERIFY2(errors.contains(message), qPrintable(errors));
        QVERIFY(waitForInhibitorCount(0));
    }

    // Without an instance the client holds logind's lock itself, for as long as the command
    // runs, and a killed client leaves none behind.
    void holdsTheInhibitorItselfWhileTheCommandRuns()
    {
        Child client(binary, {"--while", "--", "sh", "-c", "read line; exit 5"});
        QTRY_COMPARE(logindInhibitors(), QList<QStringList>{inhibitor("sh is running")});
        client.write("done\n");
        QVERIFY(client.waitForFinished(10000));
        QCOMPARE(client.exitCode(), 5);
        QVERIFY(waitForInhibitorCount(0));

        Child killed(binary, {"--while", "--", "sh", "-c", "echo $$; exec sleep 60"});
        QVERIFY(killed.waitForReadyRead(10000));
        const qint64 commandPid = killed.readLine().trimmed().toLongLong();
        QVERIFY(commandPid > 0);
        QTRY_COMPARE(logindInhibitors(), QList<QStringList>{inhibitor("sh is running")});
        ::kill(pid_t(killed.processId()), SIGKILL);
        QVERIFY(waitForInhibitorCount(0));
        ::kill(pid_t(commandPid), SIGKILL);
    }

    // As in a shell: Ctrl+C goes to the whole process group and ends the command, which the
    // client reports; a termination sent to the client alone is passed on.
    void signalsReachTheCommand_data()
    {
        QTest::addColumn<bool>("toGroup");
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl+C to the group") << true << SIGINT;
        QTest::newRow("SIGTERM to the client") << false << SIGTERM;
    }

    void signalsReachTheCommand()
    {
        QFETCH(bool, toGroup);
        QFETCH(int, signal);
        QProcess client;
        client.setChildProcessModifier([] { ::setsid(); });
        client.start(binary, {"--while", "--", "sh", "-c", "echo $$; exec sleep 60"});
        QVERIFY(client.waitForReadyRead(10000));
        const pid_t commandPid = pid_t(client.readLine().trimmed().toLongLong());
        QVERIFY(commandPid > 0);
        QTRY_COMPARE(logindInhibitors().size(), 1);
        ::kill(toGroup ? -pid_t(client.processId()) : pid_t(client.processId()), signal);
        QVERIFY(client.waitForFinished(10000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 128 + signal);
        QCOMPARE(::kill(commandPid, 0), -1);
        QVERIFY(waitForInhibitorCount(0));
    }

    void whilePidWithoutAnInstance()
    {
        Child sleeper("sleep", {"60"});
        Child client(binary, {"--while-pid", QString::number(sleeper.processId())});
        QTRY_COMPARE(logindInhibitors(), QList<QStringList>{inhibitor("sleep is running")});
        sleeper.kill();
        QVERIFY(client.waitForFinished(10000));
        QCOMPARE(client.exitCode(), 0);
        QVERIFY(client.errors().contains(fallbackMessage));
        QVERIFY(waitForInhibitorCount(0));

        Child othersProcess("setpriv",
                            {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "sleep", "60"});
        QTRY_VERIFY(QFileInfo(QString("/proc/%1").arg(othersProcess.processId())).ownerId() != 0);
        Child refused(binary, {"--while-pid", QString::number(othersProcess.processId())});
        QVERIFY(refused.waitForFinished(10000));
        QCOMPARE(refused.exitCode(), 64);
        QVERIFY(refused.errors().contains("belongs to another user"));

        Child missing(binary, {"--while-pid", QString::number(INT_MAX)});
        QVERIFY(missing.waitForFinished(10000));
        QCOMPARE(missing.exitCode(), 64);
        QVERIFY(missing.errors().contains(QString("no process with PID %1").arg(INT_MAX)));
    }

    // Through a running instance: several holds at once, each ending with its process, its
    // release or its killed client; another user's process and a missing one are refused.
    void holdsThroughTheInstance()
    {
        Child instance(binary, {});
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered("org.stayvane.Stayvane"), 10000);
        LogReader log;

        Child command(binary, {"--while", "--", "sh", "-c", "read line; exit 5"});
        Child sleeper("sleep", {"60"});
        Child watcher(binary, {"--while-pid", QString::number(sleeper.processId())});
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(QString("[INFO] Hold started: sh is running (PID %1)").arg(command.processId())),
            10000);
        QTRY_VERIFY(
            log.contains(QString("[INFO] Hold started: sleep is running (PID %1)").arg(sleeper.processId())));
        QVERIFY(!logindInhibitors().isEmpty());

        command.write("done\n");
        QVERIFY(command.waitForFinished(10000));
        QCOMPARE(command.exitCode(), 5);
        QTRY_VERIFY(log.contains("[INFO] Hold ended: sh is running"));
        QVERIFY(!command.errors().contains("inhibitor"));
        QCOMPARE(isActive(), true); // the other hold still keeps awake

        sleeper.kill();
        QVERIFY(watcher.waitForFinished(10000));
        QCOMPARE(watcher.exitCode(), 0);
        QTRY_VERIFY(log.contains("[INFO] Hold ended: sleep is running"));
        // Holds that come and go together are applied a moment later: the lock goes with it.
        QVERIFY(waitForInhibitorCount(0));
        QCOMPARE(isActive(), false);

        // A killed client leaves no hold behind, whether it ran the command or watched a PID
        // that still runs.
        Child killedCommand(binary, {"--while", "--", "sleep", "60"});
        Child stillRunning("sleep", {"60"});
        Child killedWatcher(binary, {"--while-pid", QString::number(stillRunning.processId())});
        for (const qint64 pid : {killedCommand.processId(), stillRunning.processId()})
            QTRY_VERIFY_WITH_TIMEOUT(
                log.contains(QString("[INFO] Hold started: sleep is running (PID %1)").arg(pid)), 10000);
        ::kill(pid_t(killedCommand.processId()), SIGKILL);
        ::kill(pid_t(killedWatcher.processId()), SIGKILL);
        QTRY_COMPARE(log.lines().count("[INFO] Hold ended: sleep is running"), 3);
        QCOMPARE(stillRunning.state(), QProcess::Running);
        QVERIFY(waitForInhibitorCount(0));

        Child othersProcess("setpriv",
                            {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "sleep", "60"});
        QTRY_VERIFY(QFileInfo(QString("/proc/%1").arg(othersProcess.processId())).ownerId() != 0);
        const QDBusMessage refused =
            callInstance("HoldForProcess", {uint(othersProcess.processId()), "sleep"});
        QCOMPARE(refused.errorName(), "org.freedesktop.DBus.Error.AccessDenied");
        Child refusedClient(binary, {"--while-pid", QString::number(othersProcess.processId())});
        QVERIFY(refusedClient.waitForFinished(10000));
        QCOMPARE(refusedClient.exitCode(), 64);
        QVERIFY(refusedClient.errors().contains("belongs to another user"));

        // A hold of a direct caller: named by the caller in one printable line, released by
        // that caller only.
        const QDBusMessage held =
            callInstance("HoldForProcess", {uint(stillRunning.processId()), "nightly\nbackup"});
        QCOMPARE(held.type(), QDBusMessage::ReplyMessage);
        const QVariant holdId = QVariant::fromValue(held.arguments().value(0).toULongLong());
        QVERIFY(log.contains(QString("[INFO] Hold started: nightly backup is running (PID %1)")
                                 .arg(stillRunning.processId())));
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other");
        QDBusMessage releaseCall = QDBusMessage::createMethodCall(
            "org.stayvane.Stayvane", "/org/stayvane/Stayvane1", "org.stayvane.Stayvane1", "ReleaseHold");
        releaseCall << holdId;
        QCOMPARE(other.call(releaseCall, QDBus::Block, 10000).errorName(),
                 "org.stayvane.Stayvane1.Error.NoSuchHold");
        QDBusConnection::disconnectFromBus("other");
        QCOMPARE(callInstance("ReleaseHold", {holdId}).type(), QDBusMessage::ReplyMessage);
        QVERIFY(log.contains("[INFO] Hold ended: nightly backup is running"));

        QCOMPARE(callInstance("HoldForProcess", {uint(INT_MAX), ""}).errorName(),
                 "org.stayvane.Stayvane1.Error.NoSuchProcess");
        QCOMPARE(callInstance("HoldForProcess", {0u, ""}).errorName(),
                 "org.freedesktop.DBus.Error.InvalidArgs");
        QCOMPARE(callInstance("ReleaseHold", {QVariant::fromValue(quint64(1))}).errorName(),
                 "org.stayvane.Stayvane1.Error.NoSuchHold");
        QVERIFY(logindInhibitors().isEmpty());

        // A client whose instance quits holds logind's lock itself for the rest of the run.
        Child orphaned(binary, {"--while", "--", "sh", "-c", "read line"});
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(QString("[INFO] Hold started: sh is running (PID %1)").arg(orphaned.processId())),
            10000);
        instance.terminate();
        QVERIFY(instance.waitForFinished(10000));
        QTRY_COMPARE(logindInhibitors(), QList<QStringList>{inhibitor("sh is running")});
        orphaned.write("done\n");
        QVERIFY(orphaned.waitForFinished(10000));
        QCOMPARE(orphaned.exitCode(), 0);
        QVERIFY(orphaned.errors().contains("Stayvane has quit; holding the sleep inhibitor myself"));
        QVERIFY(waitForInhibitorCount(0));
    }
};

QTEST_GUILESS_MAIN(WhileTest)
#include "test_while.moc"
