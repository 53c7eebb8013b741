// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "EventLoop.h"
#include "LogReader.h"
#include "Logind.h"
#include "app/SingleInstance.h"
#include "core/AppState.h"
#include "platform/Platform.h"
#include "platform/lid/LinuxLid.h"
#include "platform/settings/JsonSettingsStore.h"
#include "platform/sysinfo/LinuxSysInfo.h"
#include "services/PowerSourceService.h"
#include "services/ScreenConnectedWatcher.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Generous: the samples come every 3 seconds, and the machine may be busy with other tests.
constexpr int waitMs = 15000;

const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");

QStringList inhibitorKinds()
{
    QStringList kinds;
    for (const QStringList& inhibitor : logindInhibitors())
        kinds << inhibitor.first();
    kinds.sort();
    return kinds;
}

// The inhibitors as logind lists them, for the test's log.
QString inhibitorLines()
{
    QStringList lines;
    for (const QStringList& inhibitor : logindInhibitors())
        lines << inhibitor.join(QLatin1Char('|'));
    return lines.isEmpty() ? QStringLiteral("(none)") : lines.join(QStringLiteral("; "));
}

void setMockProperty(const DBusMock& mock, const QString& path, const QString& interface, const QString& name,
                     const QVariant& value)
{
    mock.callAt(path, "org.freedesktop.DBus.Properties", "Set",
                {interface, name, QVariant::fromValue(QDBusVariant(value))});
}

// A thermal zone as the kernel shows one: millidegrees, rewritten whole as sysfs does.
void writeTemperature(const QString& zone, int millidegrees)
{
    QSaveFile file(zone + QStringLiteral("/temp"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(millidegrees) + '\n');
    QVERIFY(file.commit());
}

} // namespace

// The guards on the real backends: logind with its lid property and inhibitor list, UPower
// with one battery, RandR's outputs on Xvfb, a notification server, and a thermal zone tree.
class GuardsLiveTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DBusMock> m_notifications;
    std::unique_ptr<DBusMock> m_logind;
    std::unique_ptr<DBusMock> m_upower;
    QTemporaryDir m_dir;

    std::unique_ptr<JsonSettingsStore> settings(const QString& name, const QJsonObject& values)
    {
        auto store = std::make_unique<JsonSettingsStore>(m_dir.filePath(name + QStringLiteral(".json")));
        for (auto it = values.begin(); it != values.end(); ++it)
            store->setValue(it.key(), it.value());
        return store;
    }

    // The machine's own backends, with the lid switch of a laptop.
    Platform laptopPlatform()
    {
        Platform platform = createLinuxPlatform(SingleInstance::applicationId);
        platform.lid = std::make_unique<LinuxLid>(QDBusConnection::systemBus(), m_dir.filePath("sys"));
        return platform;
    }

    void closeLid(bool closed)
    {
        setMockProperty(*m_logind, logindPath, "org.freedesktop.login1.Manager", "LidClosed", closed);
    }

    QStringList notifications() const
    {
        QStringList lines;
        for (const QVariantList& call : m_notifications->methodCalls("Notify"))
            lines << call.value(3).toString() + QStringLiteral(": ") + call.value(4).toString();
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The mock must own the name before anything asks for it, or the bus starts dunst.
        m_notifications = DBusMock::startTemplate("notification_daemon", "org.freedesktop.Notifications");
        QVERIFY(m_notifications);
        m_logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        QVERIFY(m_logind);
        // logind reports LidClosed from systemd 246 on; the template lacks it.
        m_logind->callAt(
            logindPath, "org.freedesktop.DBus.Mock", "AddProperty",
            {"org.freedesktop.login1.Manager", "LidClosed", QVariant::fromValue(QDBusVariant(false))});
        // An input device with the lid switch (SW_LID, bit 0).
        QVERIFY(QDir().mkpath(m_dir.filePath("sys/class/input/input3/capabilities")));
        QFile switches(m_dir.filePath("sys/class/input/input3/capabilities/sw"));
        QVERIFY(switches.open(QIODevice::WriteOnly));
        switches.write("1\n");
        switches.close();
        // UPower without a lid of its own, on battery at 70 %.
        m_upower = DBusMock::startTemplate("upower", "org.freedesktop.UPower",
                                           {QStringLiteral(R"({"OnBattery": true, "LidIsPresent": false})")});
        QVERIFY(m_upower);
        m_upower->call(
            "org.freedesktop.DBus.Mock", "SetupDisplayDevice",
            {2u, 2u, 70.0, 30.0, 50.0, 10.0, qlonglong(3600), qlonglong(0), true, QString("battery"), 1u});
    }

    void init()
    {
        closeLid(false);
        m_notifications->clearCalls();
    }

    // Docked: Xvfb's output is an external screen, so the closed laptop on battery stays awake
    // whatever the lid guard's time.
    void anExternalScreenKeepsTheClosedLaptopAwake()
    {
        auto store = settings("docked", {{"lidClosedOnBatteryMinutes", 0}});
        Platform platform = laptopPlatform();
        AppState state(platform, *store);
        QTRY_VERIFY_WITH_TIMEOUT(state.powerSourceService().powerSource().onBattery, waitMs);
        state.activate();
        QTRY_COMPARE_WITH_TIMEOUT(inhibitorKinds(), (QStringList{"handle-lid-switch", "idle"}), waitMs);

        closeLid(true);
        QTRY_COMPARE_WITH_TIMEOUT(state.screenWatcher().externalScreenConnected(), std::optional(true),
                                  waitMs);
        QVERIFY(waitForEventLoopTurns());
        QVERIFY(state.reasons().isActive());
        QCOMPARE(inhibitorKinds(), (QStringList{"handle-lid-switch", "idle"}));
        qInfo() << "docked, lid closed on battery:" << inhibitorLines();
        state.deactivate();
    }

    // In a bag: closed on battery with no screen at all (no X server), the lid guard lets go
    // once its time is up (at once here), with its log line and notification.
    void closedOnBatteryLetsGo()
    {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        auto restore = qScopeGuard([&] { qputenv("DISPLAY", display); });
        auto store = settings("bag", {{"lidClosedOnBatteryMinutes", 0}});
        Platform platform = laptopPlatform();
        LogReader log;
        AppState state(platform, *store);
        QTRY_VERIFY_WITH_TIMEOUT(state.powerSourceService().powerSource().onBattery, waitMs);
        state.activate();
        QTRY_COMPARE_WITH_TIMEOUT(inhibitorKinds(), (QStringList{"handle-lid-switch", "idle"}), waitMs);
        qInfo() << "active, lid open:" << inhibitorLines();

        closeLid(true);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitorKinds(), QStringList{}, waitMs);
        QVERIFY(!state.reasons().isActive());
        QVERIFY(log.contains("[INFO] Let go of keep-awake: the lid has been closed on battery"));
        QTRY_VERIFY_WITH_TIMEOUT(notifications().contains("Let go of keep-awake: The lid has been closed on "
                                                          "battery. Normal sleep behavior restored."),
                                 waitMs);
        qInfo() << "lid closed on battery:" << inhibitorLines() << notifications();
    }

    // Too hot: a schedule row and the user's activation both let go; cool again, the row
    // comes back and the user's activation does not.
    void heatLetsGoAndTheRowComesBackWhenCool()
    {
        QTemporaryDir tree;
        const QString zone = tree.filePath("sys/class/thermal/thermal_zone0");
        QVERIFY(QDir().mkpath(zone));
        for (const auto& [file, content] :
             {std::pair{"type", "x86_pkg_temp\n"}, std::pair{"trip_point_0_type", "critical\n"},
              std::pair{"trip_point_0_temp", "105000\n"}}) {
            QFile out(zone + QLatin1Char('/') + file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        writeTemperature(zone, 55000);
        auto store = settings(
            "hot", {{"triggerSchedule", true}, {"triggerScheduleHours", QJsonArray{"Mon–Sun 00:00–24:00"}}});
        Platform platform = createLinuxPlatform(SingleInstance::applicationId);
        platform.sysInfo = std::make_unique<LinuxSysInfo>(
            LinuxSysInfo::Roots{"/proc", tree.filePath("sys").toStdString(), "/"});
        LogReader log;
        AppState state(platform, *store);
        QTRY_VERIFY_WITH_TIMEOUT(state.reasons().isActive(), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitorKinds(), (QStringList{"handle-lid-switch", "idle"}), waitMs);
        qInfo() << "on schedule at 55 °C:" << inhibitorLines();

        writeTemperature(zone, 97000);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitorKinds(), QStringList{}, waitMs);
        QVERIFY(log.contains("[INFO] Let go of keep-awake: the processor is at 97 °C"));
        QTRY_VERIFY_WITH_TIMEOUT(notifications().contains("Let go of keep-awake: The processor is at 97 °C. "
                                                          "Automatic rows resume once it has cooled down."),
                                 waitMs);
        qInfo() << "at 97 °C:" << inhibitorLines() << notifications();

        writeTemperature(zone, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitorKinds(), (QStringList{"handle-lid-switch", "idle"}), waitMs);
        qInfo() << "cooled to 60 °C:" << inhibitorLines();

        state.activate();
        QVERIFY(state.reasons().isUserActive());
        writeTemperature(zone, 98000);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitorKinds(), QStringList{}, waitMs);
        QVERIFY(!state.reasons().isUserActive());
        writeTemperature(zone, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitorKinds(), (QStringList{"handle-lid-switch", "idle"}), waitMs);
        QVERIFY(!state.reasons().isUserActive());
        QVERIFY(state.reasons().summary().startsWith("Active — On schedule"));
        qInfo() << "cooled again after the user's activation:" << inhibitorLines();
    }
};

QTEST_MAIN(GuardsLiveTest)
#include "test_guards_live.moc"
