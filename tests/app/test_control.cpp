// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "Logind.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <csignal>

using namespace stayvane::test;

namespace {

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome runStayvane(const QStringList& arguments)
{
    QProcess process;
    process.start(qEnvironmentVariable("STAYVANE_BINARY"), arguments);
    process.waitForFinished(20000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// Records PropertiesChanged signals of the control interface.
class PropertiesWatcher : public QObject
{
    Q_OBJECT
public:
    QList<bool> activeValues;

public Q_SLOTS:
    void changed(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface == "org.stayvane.Stayvane1" && changed.contains("Active"))
            activeValues << changed.value("Active").toBool();
    }
};

class ControlTest : public QObject
{
    Q_OBJECT

    QProcess m_instance;
    // An activation answers true only once logind holds its lock.
    std::unique_ptr<DBusMock> m_logind;

private Q_SLOTS:
    void initTestCase()
    {
        m_logind = startLogind();
        QVERIFY(m_logind);
    }

    void withoutAnInstance()
    {
        const Outcome status = runStayvane({"--status"});
        QCOMPARE(status.exitCode, 2);
        QVERIFY(status.err.contains("not running"));
        QCOMPARE(runStayvane({"--activate"}).exitCode, 2);
    }

    void usageAndVersion()
    {
        const Outcome help = runStayvane({"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith("Usage: stayvane"));
        const Outcome version = runStayvane({"--version"});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.startsWith("stayvane "));
        const Outcome bad = runStayvane({"--activate", "--for", "tomorrow"});
        QCOMPARE(bad.exitCode, 64);
        QVERIFY(bad.err.contains("invalid duration 'tomorrow'"));
        QVERIFY(bad.err.contains("--help"));
        QCOMPARE(runStayvane({"--bogus"}).exitCode, 64);
    }

    void controlsTheRunningInstance()
    {
        m_instance.start(qEnvironmentVariable("STAYVANE_BINARY"), {});
        QVERIFY(m_instance.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(runStayvane({"--status"}).exitCode == 1, 10000);
        QCOMPARE(runStayvane({"--status"}).out, "inactive\n");

        PropertiesWatcher watcher;
        QVERIFY(QDBusConnection::sessionBus().connect(
            "org.stayvane.Stayvane", "/org/stayvane/Stayvane1", "org.freedesktop.DBus.Properties",
            "PropertiesChanged", &watcher, SLOT(changed(QString, QVariantMap, QStringList))));
        LogReader log;
        QCOMPARE(runStayvane({"--activate"}).exitCode, 0);
        const Outcome active = runStayvane({"--status"});
        QCOMPARE(active.exitCode, 0);
        QCOMPARE(active.out, "active\n");
        // Without "Add when keeping awake" no display comes with it.
        QVERIFY(log.lines().contains("[INFO] Activated without a virtual display"));
        const Outcome json = runStayvane({"--status", "--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject status = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(status.value("state").toString(), "active");
        QCOMPARE(status.value("reasons").toArray().size(), 1);
        QVERIFY(status.value("endsAt").isNull());
        const QJsonArray inhibitors = status.value("inhibitors").toArray();
        QCOMPARE(inhibitors.size(), 3);
        const QJsonObject system = inhibitors.at(1).toObject();
        QCOMPARE(system.value("name").toString(), "System sleep");
        QVERIFY(system.value("wanted").toBool());
        QCOMPARE(system.value("state").toString(), "held");

        QCOMPARE(runStayvane({"--toggle"}).exitCode, 0);
        QCOMPARE(runStayvane({"--status"}).exitCode, 1);
        QVERIFY(log.lines().contains("[INFO] Deactivated"));
        QTRY_COMPARE(watcher.activeValues, (QList<bool>{true, false}));

        const Outcome inactive = runStayvane({"--status", "--json"});
        QCOMPARE(inactive.exitCode, 1);
        QCOMPARE(QJsonDocument::fromJson(inactive.out.toUtf8()).object().value("state").toString(),
                 "inactive");

        QCOMPARE(runStayvane({"--activate", "--for", "2s"}).exitCode, 0);
        const QJsonObject timed =
            QJsonDocument::fromJson(runStayvane({"--status", "--json"}).out.toUtf8()).object();
        QVERIFY(timed.value("remainingSeconds").toInt() > 0);
        const QDateTime endsAt = QDateTime::fromString(timed.value("endsAt").toString(), Qt::ISODate);
        QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(endsAt)) <= 3);
        QTRY_VERIFY_WITH_TIMEOUT(runStayvane({"--status"}).exitCode == 1, 6000);
        QVERIFY(log.lines().contains("[INFO] Timed activation ended"));

        // A plain second start asks the instance to show its panel and leaves it running.
        const Outcome second = runStayvane({});
        QCOMPARE(second.exitCode, 0);
        QVERIFY(second.out.contains("already running"));
        QCOMPARE(m_instance.state(), QProcess::Running);

        m_instance.terminate();
        QVERIFY(m_instance.waitForFinished(5000));
        QCOMPARE(m_instance.exitStatus(), QProcess::NormalExit);
    }

    // Commands answer with what happened: a refused duration, a failed activation and an
    // instance that does not get to the call in time each have their own answer.
    void commandsTellTheTruth()
    {
        // 2560x1440 cannot fit on this screen: making the display, and so the activation, fails.
        const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME") + "/stayvane/settings.json";
        QDir().mkpath(QFileInfo(settings).absolutePath());
        {
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(R"({"displayWidth": 2560, "displayHeight": 1440, "displayRefreshRate": 60,)"
                       R"( "virtualDisplayOnActivation": true})");
        }
        m_instance.start(qEnvironmentVariable("STAYVANE_BINARY"), {});
        QVERIFY(m_instance.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(runStayvane({"--status"}).exitCode == 1, 10000);

        LogReader log;
        const Outcome failed = runStayvane({"--activate"});
        QVERIFY2(failed.exitCode == 1, qPrintable(log.lines().join("\n") + failed.err));
        QVERIFY2(failed.err.contains("Activation failed: Failed to create virtual display."),
                 qPrintable(failed.err));
        QCOMPARE(runStayvane({"--activate", "--for", "1h"}).exitCode, 1);
        QCOMPARE(runStayvane({"--toggle"}).exitCode, 1);

        const auto activateFor = [](uint seconds) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                "org.stayvane.Stayvane", "/org/stayvane/Stayvane1", "org.stayvane.Stayvane1", "ActivateFor");
            call << seconds;
            return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
        };
        for (const uint seconds : {0u, 604801u, 2147484u, 4294967295u}) {
            const QDBusMessage reply = activateFor(seconds);
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        }
        QCOMPARE(activateFor(604800).errorName(),
                 QStringLiteral("org.stayvane.Stayvane1.Error.ActivationFailed"));

        m_instance.terminate();
        QVERIFY(m_instance.waitForFinished(5000));
        QFile::remove(settings);
        m_instance.start(qEnvironmentVariable("STAYVANE_BINARY"), {});
        QVERIFY(m_instance.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(runStayvane({"--status"}).exitCode == 1, 10000);

        // A stopped instance is busy, not gone.
        ::kill(m_instance.processId(), SIGSTOP);
        const Outcome busy = runStayvane({"--status"});
        ::kill(m_instance.processId(), SIGCONT);
        QCOMPARE(busy.exitCode, 3);
        QCOMPARE(busy.out, "busy\n");
        QVERIFY(!busy.err.contains("not running"));

        m_instance.terminate();
        QVERIFY(m_instance.waitForFinished(5000));
        QFile::remove(settings);
        QCOMPARE(runStayvane({"--status"}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(ControlTest)
#include "test_control.moc"
