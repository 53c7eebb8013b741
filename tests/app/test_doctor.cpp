// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "Logind.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

using namespace stayvane::test;

namespace {

struct Outcome
{
    int exitCode = -1;
    QStringList lines;
};

Outcome runStayvane(const QStringList& arguments)
{
    QProcess process;
    process.start(qEnvironmentVariable("STAYVANE_BINARY"), arguments);
    process.waitForFinished(30000);
    return {process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)};
}

const QString manager = "org.freedesktop.login1.Manager";

} // namespace

// The running program checked as the user would: `stayvane --doctor` against logind's list,
// and the locks logind lost in a suspend taken again on resume.
class DoctorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DBusMock> m_logind;
    QProcess m_instance;

private Q_SLOTS:
    void initTestCase()
    {
        m_logind = startLogind();
        QVERIFY(m_logind);
        m_logind->addMethod(manager, "ForgetAllLocks", "", "", "self.locks[:] = []");
        m_logind->call("org.freedesktop.DBus.Mock", "AddProperty",
                       {manager, "HandleLidSwitch", QVariant::fromValue(QDBusVariant(QString("suspend")))});
        m_logind->call("org.freedesktop.DBus.Mock", "AddProperty",
                       {manager, "IdleAction", QVariant::fromValue(QDBusVariant(QString("ignore")))});
        m_instance.start(qEnvironmentVariable("STAYVANE_BINARY"), {});
        QVERIFY(m_instance.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(runStayvane({"--status"}).exitCode == 1, 10000);
    }

    void cleanupTestCase()
    {
        m_instance.terminate();
        QVERIFY(m_instance.waitForFinished(5000));
    }

    void saysWhatHoldsAndWhatElseBlocks()
    {
        const Outcome idle = runStayvane({"--doctor"});
        QCOMPARE(idle.exitCode, 1);
        QCOMPARE(idle.lines.value(0), "Keep-awake is off: the machine sleeps and locks as the desktop says");
        QVERIFY(
            idle.lines.contains("logind HandleLidSwitch=suspend: closing the lid puts the machine to sleep"));

        QCOMPARE(runStayvane({"--activate"}).exitCode, 0);
        QDBusMessage inhibit = QDBusMessage::createMethodCall("org.freedesktop.login1",
                                                              "/org/freedesktop/login1", manager, "Inhibit");
        inhibit << "sleep"
                << "rival"
                << "testing"
                << "block";
        const QDBusMessage rival = DBusMock::bus().call(inhibit, QDBus::Block, 5000);
        QCOMPARE(rival.type(), QDBusMessage::ReplyMessage);
        const Outcome active = runStayvane({"--doctor"});
        QVERIFY2(active.exitCode == 0, qPrintable(active.lines.join('\n')));
        QVERIFY(active.lines.contains("System sleep prevention: held (logind)"));
        QVERIFY(active.lines.contains("logind lists our idle lock"));
        QVERIFY(active.lines.contains("logind lists our handle-lid-switch lock"));
        QVERIFY(active.lines.contains("Also blocking sleep: rival (logind, sleep): testing"));
        QVERIFY(
            active.lines.contains("logind HandleLidSwitch=suspend: held off by our handle-lid-switch lock"));
        QVERIFY(active.lines.filter("IdleAction").isEmpty());
    }

    // Locks logind dropped while the machine slept are there again after the resume.
    void locksComeBackAfterResume()
    {
        QVERIFY(waitForInhibitorCount(2)); // idle and handle-lid-switch; the rival's reply is gone
        const auto prepareForSleep = [this](bool start) {
            m_logind->call(
                "org.freedesktop.DBus.Mock", "EmitSignal",
                {manager, "PrepareForSleep", "b", QVariantList{QVariant::fromValue(QDBusVariant(start))}});
        };
        prepareForSleep(true);
        m_logind->call(manager, "ForgetAllLocks");
        QCOMPARE(runStayvane({"--doctor"}).exitCode, 1);
        prepareForSleep(false);
        QVERIFY(waitForInhibitorCount(2));
        QStringList whats;
        for (const QStringList& lock : logindInhibitors())
            whats << lock.first();
        whats.sort();
        QCOMPARE(whats, (QStringList{"handle-lid-switch", "idle"}));
        QCOMPARE(runStayvane({"--doctor"}).exitCode, 0);
    }
};

QTEST_GUILESS_MAIN(DoctorTest)
#include "test_doctor.moc"
