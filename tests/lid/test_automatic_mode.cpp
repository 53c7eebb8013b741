#include "DBusMock.h"
#include "FakePlatform.h"
#include "LogReader.h"
#include "Logind.h"
#include "app/AppState.h"
#include "platform/Platform.h"
#include "platform/lid/LinuxLid.h"
#include "platform/power/LinuxPower.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/ClamshellMonitor.h"

#include <QDBusVariant>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Generous: the machine may be busy with other tests.
constexpr int waitMs = 15000;

const QString lidSwitch = QStringLiteral("handle-lid-switch");
const QString idle = QStringLiteral("idle");

// The real lid and power backends on the private bus, fakes for every other area.
struct LidAndPowerPlatform
{
    LidAndPowerPlatform()
    {
        fake.platform.power =
            std::make_unique<LinuxPower>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        fake.platform.lid = std::make_unique<LinuxLid>(QDBusConnection::systemBus());
    }
    Platform& platform() { return fake.platform; }
    FakePlatform fake;
};

qsizetype countInhibitors(const QString& what)
{
    qsizetype count = 0;
    for (const QStringList& inhibitor : logindInhibitors())
        count += inhibitor.value(0) == what && inhibitor.value(1) == "Stayvane" ? 1 : 0;
    return count;
}

bool waitForInhibitors(const QString& what, qsizetype count)
{
    // Polls, because logind's list may lag behind what AppState already reports.
    return QTest::qWaitFor([&] { return countInhibitors(what) == count; }, waitMs);
}

} // namespace

class AutomaticModeTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DBusMock> m_upower;
    std::unique_ptr<DBusMock> m_logind;

    void setLid(bool closed)
    {
        // Set takes a variant as its third argument. The QDBusVariant wrapper makes the value go
        // out as one; a bare bool would be sent as a boolean and give the call another signature.
        m_upower->callAt(
            "/org/freedesktop/UPower", "org.freedesktop.DBus.Properties", "Set",
            {"org.freedesktop.UPower", "LidIsClosed", QVariant::fromValue(QDBusVariant(closed))});
    }

    void storeMode(const char* mode)
    {
        // Truncating drops the mode an earlier test stored. The file is closed on return, so the
        // content is on disk when the store reads it.
        QFile file(m_dir.filePath("settings.json"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("{\"operationMode\":\"") + mode + "\"}");
    }

private Q_SLOTS:
    void init()
    {
        m_logind = DBusMock::startTemplate("logind", "org.freedesktop.login1");
        m_upower = DBusMock::startTemplate("upower", "org.freedesktop.UPower", {"{\"LidIsClosed\": false}"});
        QVERIFY(m_logind && m_upower);
    }

    void cleanup()
    {
        m_upower.reset();
        m_logind.reset();
    }

    void lidDrivesActivationInAutomaticMode()
    {
        storeMode("auto");
        LidAndPowerPlatform platform;
        JsonSettingsStore store(m_dir.filePath("settings.json"));
        LogReader log;
        AppState state(platform.platform(), store);
        QVERIFY(waitForInhibitors(lidSwitch, 1));
        QTest::qWait(100);
        QVERIFY(!state.isActive());

        setLid(true);
        QVERIFY(QTest::qWaitFor([&] { return state.isActive(); }, waitMs));
        QVERIFY(waitForInhibitors(idle, 1));
        QVERIFY(log.contains("[INFO] Auto mode: lid closed, activating..."));
        QVERIFY(log.contains("[INFO] Activated: 1920x1080 @ 60Hz"));

        // A repeated "closed" changes nothing.
        log.reset();
        setLid(true);
        QTest::qWait(300);
        QVERIFY(state.isActive());
        QVERIFY(log.lines().isEmpty());

        setLid(false);
        QVERIFY(QTest::qWaitFor([&] { return !state.isActive(); }, waitMs));
        QVERIFY(waitForInhibitors(idle, 0));
        QVERIFY(log.contains("[INFO] Auto mode: lid opened, deactivating..."));
        QVERIFY(log.contains("[INFO] Deactivated"));
        QCOMPARE(countInhibitors(lidSwitch), 1);

        // Leaving automatic mode gives the lid back to the system and ignores it.
        state.setOperationMode(OperationMode::manual);
        QVERIFY(waitForInhibitors(lidSwitch, 0));
        setLid(true);
        QTest::qWait(300);
        QVERIFY(!state.isActive());
        state.setOperationMode(OperationMode::automatic);
        QVERIFY(waitForInhibitors(lidSwitch, 1));
    }

    void manualModeIgnoresTheLid()
    {
        storeMode("manual");
        setLid(true); // closed already at start
        LidAndPowerPlatform platform;
        JsonSettingsStore store(m_dir.filePath("settings.json"));
        AppState state(platform.platform(), store);
        QVERIFY(state.clamshellMonitor().isClamshellClosed());
        setLid(false);
        setLid(true);
        QTest::qWait(400);
        QVERIFY(!state.isActive());
        QCOMPARE(countInhibitors(lidSwitch), 0);
        QCOMPARE(countInhibitors(idle), 0);
    }

    void closedAtStartActivatesInAutomaticMode()
    {
        storeMode("auto");
        setLid(true);
        LidAndPowerPlatform platform;
        JsonSettingsStore store(m_dir.filePath("settings.json"));
        AppState state(platform.platform(), store);
        // The constructor does not activate by itself; a lid that is already closed takes effect
        // once the event loop runs.
        QVERIFY(!state.isActive());
        QVERIFY(QTest::qWaitFor([&] { return state.isActive(); }, waitMs));
    }
};

// A QCoreApplication is enough, even though the display backend works on a real X server.
QTEST_GUILESS_MAIN(AutomaticModeTest)
#include "test_automatic_mode.moc"
