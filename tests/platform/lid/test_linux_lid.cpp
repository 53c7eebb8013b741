// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "LogReader.h"
#include "Logind.h"
#include "platform/lid/LinuxLid.h"
#include "services/LidMonitor.h"

#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <tuple>

using namespace stayvane;
using namespace stayvane::test;

Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Generous: the machine may be busy with other tests.
constexpr int waitMs = 15000;

const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

std::unique_ptr<DBusMock> startUPower(bool lidPresent, bool lidClosed)
{
    return DBusMock::startTemplate("upower", "org.freedesktop.UPower",
                                   {QStringLiteral(R"({"LidIsPresent": %1, "LidIsClosed": %2})")
                                        .arg(lidPresent ? "true" : "false", lidClosed ? "true" : "false")});
}

// logind only reports LidClosed from systemd 246 on; the template lacks it.
std::unique_ptr<DBusMock> startLogindWithLid(std::optional<bool> lidClosed)
{
    auto logind = startLogind();
    if (logind && lidClosed)
        logind->callAt(
            logindPath, "org.freedesktop.DBus.Mock", "AddProperty",
            {"org.freedesktop.login1.Manager", "LidClosed", QVariant::fromValue(QDBusVariant(*lidClosed))});
    return logind;
}

void setMockProperty(const DBusMock& mock, const QString& path, const QString& interface, const QString& name,
                     const QVariant& value)
{
    mock.callAt(path, propertiesInterface, "Set",
                {interface, name, QVariant::fromValue(QDBusVariant(value))});
}

// A sysfs tree with one input device whose switch capabilities are `switches`.
struct Sysfs
{
    explicit Sysfs(const QByteArray& switches)
    {
        QDir(dir.path()).mkpath("class/input/input3/capabilities");
        QDir(dir.path()).mkpath("class/input/input4");
        QFile file(dir.filePath("class/input/input3/capabilities/sw"));
        if (file.open(QIODevice::WriteOnly))
            file.write(switches + "\n");
    }
    QString root() const { return dir.path(); }
    QTemporaryDir dir;
};

QStringList withoutDebugLines(const QStringList& lines)
{
    QStringList result;
    for (const QString& line : lines) {
        if (!line.startsWith("[DEBUG] "))
            result << line;
    }
    return result;
}

QList<bool> published(const QSignalSpy& spy)
{
    QList<bool> values;
    for (const QList<QVariant>& arguments : spy)
        values << arguments.first().toBool();
    return values;
}

} // namespace

class LinuxLidTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void upowerLidIsFollowed()
    {
        auto upower = startUPower(true, true);
        QVERIFY(upower);
        LinuxLid lid(QDBusConnection::systemBus());
        LidMonitor monitor(lid);
        QSignalSpy values(&monitor, &LidMonitor::lidStatePublished);
        LogReader log;

        monitor.start();
        QVERIFY(QTest::qWaitFor([&] { return values.size() == 1; }, waitMs));
        QVERIFY(monitor.isLidClosed());
        QCOMPARE(log.lines(), (QStringList{"[INFO] Clamshell monitoring started",
                                           "[INFO] Clamshell state changed: closed"}));

        setMockProperty(*upower, upowerPath, "org.freedesktop.UPower", "LidIsClosed", false);
        QVERIFY(QTest::qWaitFor([&] { return values.size() == 2; }, waitMs));
        QVERIFY(!monitor.isLidClosed());
        QCOMPARE(log.lines().last(), "[INFO] Clamshell state changed: open");

        // A second monitor is the marker: it gets the same signals just after this one and
        // asks for the lid after it, so once it has a value, this one has had its own.
        LinuxLid markerLid(QDBusConnection::systemBus());
        LidMonitor marker(markerLid);
        QSignalSpy markerValues(&marker, &LidMonitor::lidStatePublished);
        marker.start();
        QVERIFY(QTest::qWaitFor([&] { return markerValues.size() == 1; }, waitMs));
        log.reset();

        // The same value again is delivered again, without a line; other properties are
        // not lid messages.
        setMockProperty(*upower, upowerPath, "org.freedesktop.UPower", "OnBattery", true);
        setMockProperty(*upower, upowerPath, "org.freedesktop.UPower", "LidIsClosed", false);
        QVERIFY(QTest::qWaitFor([&] { return markerValues.size() == 2; }, waitMs));
        QCOMPARE(published(values), (QList<bool>{true, false, false}));
        QVERIFY(log.lines().isEmpty());

        monitor.stop();
        setMockProperty(*upower, upowerPath, "org.freedesktop.UPower", "LidIsClosed", true);
        QVERIFY(QTest::qWaitFor([&] { return markerValues.size() == 3; }, waitMs));
        QCOMPARE(published(markerValues).last(), true);
        QCOMPARE(values.size(), 3);
    }

    // A restarted UPower sends no change for the value it starts with: the lid is read
    // again, and the new UPower's changes still arrive.
    void upowerRestartIsFollowed()
    {
        auto upower = startUPower(true, false);
        QVERIFY(upower);
        LinuxLid lid(QDBusConnection::systemBus());
        LidMonitor monitor(lid);
        QSignalSpy values(&monitor, &LidMonitor::lidStatePublished);
        monitor.start();
        QVERIFY(QTest::qWaitFor([&] { return values.size() == 1; }, waitMs));
        QVERIFY(!monitor.isLidClosed());
        LogReader log;

        upower.reset();
        upower = startUPower(true, true);
        QVERIFY(upower);
        QVERIFY(QTest::qWaitFor([&] { return monitor.isLidClosed(); }, waitMs));
        QCOMPARE(withoutDebugLines(log.lines()),
                 (QStringList{"[INFO] Lid source restarted, reading the lid again",
                              "[INFO] Clamshell state changed: closed"}));

        setMockProperty(*upower, upowerPath, "org.freedesktop.UPower", "LidIsClosed", false);
        QVERIFY(QTest::qWaitFor([&] { return !monitor.isLidClosed(); }, waitMs));
    }

    void lidSourceChoice_data()
    {
        QTest::addColumn<bool>("upower");
        QTest::addColumn<bool>("upowerLidPresent");
        QTest::addColumn<std::optional<bool>>("logindLidClosed");
        QTest::addColumn<QByteArray>("switches");
        QTest::addColumn<QString>("source");

        // The low bit of the last word is SW_LID.
        QTest::newRow("UPower without a lid, logind with one")
            << true << false << std::optional<bool>(true) << QByteArray("1") << "logind";
        QTest::newRow("no UPower, logind with a lid switch among others")
            << false << false << std::optional<bool>(true) << QByteArray("0 21") << "logind";
        QTest::newRow("UPower with a lid wins")
            << true << true << std::optional<bool>(false) << QByteArray("1") << "upower";
        QTest::newRow("logind on a machine without a lid switch")
            << true << false << std::optional<bool>(false) << QByteArray("2") << "none";
        QTest::newRow("logind without LidClosed")
            << false << false << std::optional<bool>() << QByteArray("1") << "none";
    }

    void lidSourceChoice()
    {
        QFETCH(bool, upower);
        QFETCH(bool, upowerLidPresent);
        QFETCH(std::optional<bool>, logindLidClosed);
        QFETCH(QByteArray, switches);
        QFETCH(QString, source);
        std::unique_ptr<DBusMock> upowerMock;
        if (upower) {
            upowerMock = startUPower(upowerLidPresent, false);
            QVERIFY(upowerMock);
        }
        auto logind = startLogindWithLid(logindLidClosed);
        QVERIFY(logind);
        Sysfs sysfs(switches);
        LinuxLid lid(QDBusConnection::systemBus(), sysfs.root());
        LidMonitor monitor(lid);
        QSignalSpy values(&monitor, &LidMonitor::lidStatePublished);
        LogReader log;

        monitor.start();

        if (source == "none") {
            QVERIFY(QTest::qWaitFor([&] { return withoutDebugLines(log.lines()).size() == 2; }, waitMs));
            QCOMPARE(withoutDebugLines(log.lines()),
                     (QStringList{"[INFO] Clamshell monitoring started",
                                  "[ERROR] No lid state service (UPower or logind) in this session"}));
            QCOMPARE(values.size(), 0);
            QVERIFY(!monitor.isLidClosed());
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return values.size() == 1; }, waitMs));
        QCOMPARE(withoutDebugLines(log.lines()).first(), "[INFO] Clamshell monitoring started");
        QCOMPARE(published(values), QList<bool>{source == "logind" && *logindLidClosed});
        // Only the chosen source's changes are followed.
        if (upowerMock)
            setMockProperty(*upowerMock, upowerPath, "org.freedesktop.UPower", "LidIsClosed", true);
        setMockProperty(*logind, logindPath, "org.freedesktop.login1.Manager", "LidClosed", true);
        QVERIFY(QTest::qWaitFor([&] { return values.size() >= 2; }, waitMs));
        QVERIFY(monitor.isLidClosed());
        // Opened again through the chosen source as the marker: the values up to it are
        // that source's changes alone.
        if (source == "upower")
            setMockProperty(*upowerMock, upowerPath, "org.freedesktop.UPower", "LidIsClosed", false);
        else
            setMockProperty(*logind, logindPath, "org.freedesktop.login1.Manager", "LidClosed", false);
        QVERIFY(
            QTest::qWaitFor([&] { return values.size() >= 3 && !values.last().first().toBool(); }, waitMs));
        QCOMPARE(published(values).mid(1), (QList<bool>{true, false}));
    }

    void noLidServiceAtAll()
    {
        LinuxLid lid(QDBusConnection::systemBus());
        LidMonitor monitor(lid);
        LogReader log;
        monitor.start();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return log.lines().contains(
                    "[ERROR] No lid state service (UPower or logind) in this session");
            },
            waitMs));
        QVERIFY(!monitor.isLidClosed());

        // A lid service that starts later is read.
        auto upower = startUPower(true, true);
        QVERIFY(upower);
        QVERIFY(QTest::qWaitFor([&] { return monitor.isLidClosed(); }, waitMs));
    }

    // The lid is read without waiting for it: a service slower than any bounded wait is
    // read when it answers, and the event loop keeps running meanwhile.
    void slowServiceIsReadWhenItAnswers()
    {
        auto upower = DBusMock::startObject("org.freedesktop.UPower", upowerPath, "org.freedesktop.UPower");
        QVERIFY(upower);
        upower->addMethod(propertiesInterface, "Get", "ss", "v",
                          "import time\n"
                          "if args[1] == 'LidIsClosed': time.sleep(3)\n"
                          "ret = dbus.Boolean(True, variant_level=1)");
        LinuxLid lid(QDBusConnection::systemBus());
        LidMonitor monitor(lid);
        int turns = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++turns; });
        ticker.start(100);
        monitor.start();
        QVERIFY(!monitor.isLidClosed());
        QVERIFY(QTest::qWaitFor([&] { return monitor.isLidClosed(); }, waitMs));
        // Three seconds of answer took many turns of the loop, not one blocked one.
        QVERIFY2(turns >= 10, qPrintable(QString::number(turns)));
    }

    // Values of another type than the interface gives them: refused with one error line,
    // the lid stays unknown, and a proper change later is followed.
    void wrongTypesAreRefused_data()
    {
        QTest::addColumn<QString>("service");
        QTest::newRow("UPower LidIsClosed") << "upower";
        QTest::newRow("logind LidClosed") << "logind";
    }

    void wrongTypesAreRefused()
    {
        QFETCH(QString, service);
        std::unique_ptr<DBusMock> mock;
        QString path;
        QString interface;
        QString property;
        if (service == "upower") {
            mock = startUPower(true, false);
            std::tie(path, interface, property) =
                std::tuple(upowerPath, "org.freedesktop.UPower", "LidIsClosed");
        } else {
            mock = startLogindWithLid(false);
            std::tie(path, interface, property) =
                std::tuple(logindPath, "org.freedesktop.login1.Manager", "LidClosed");
        }
        QVERIFY(mock);
        setMockProperty(*mock, path, interface, property, QString("yes"));
        Sysfs sysfs("1");
        LinuxLid lid(QDBusConnection::systemBus(), sysfs.root());
        LidMonitor monitor(lid);
        QSignalSpy values(&monitor, &LidMonitor::lidStatePublished);
        LogReader log;
        monitor.start();
        QVERIFY(QTest::qWaitFor([&] { return !log.lines().filter("[ERROR]").isEmpty(); }, waitMs));
        QCOMPARE(log.lines().filter("[ERROR]").size(), 1);
        QVERIFY(log.lines().filter("[ERROR]").first().startsWith("[ERROR] Lid state refused: "));

        // A change of the wrong type too, then a proper one: only the proper one counts.
        setMockProperty(*mock, path, interface, property, 7);
        setMockProperty(*mock, path, interface, property, true);
        QVERIFY(QTest::qWaitFor([&] { return values.size() == 1; }, waitMs));
        QVERIFY(monitor.isLidClosed());
        QCOMPARE(log.lines().filter("[ERROR]").size(), 2);
    }

    void lidSwitchInhibitorIsListedWhileHeld()
    {
        auto logind = startLogindWithLid(false);
        QVERIFY(logind);
        LinuxLid lid(QDBusConnection::systemBus());
        QCOMPARE(lid.holdLidSwitch(), 0);
        QVERIFY(waitForInhibitorCount(1));
        const QStringList listed = logindInhibitors().first();
        QCOMPARE(listed.value(0), "handle-lid-switch");
        QCOMPARE(listed.value(1), "Stayvane");
        QCOMPARE(listed.value(3), "block");
        lid.releaseLidSwitch();
        QVERIFY(waitForInhibitorCount(0));
    }
};

QTEST_GUILESS_MAIN(LinuxLidTest)
#include "test_linux_lid.moc"
