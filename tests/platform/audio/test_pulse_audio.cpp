// SPDX-License-Identifier: GPL-3.0-or-later

// The PulseAudio backend against a real pulseaudio daemon with the null sinks "Speakers"
// (the default) and "BlackHole 2ch".
#include "PulseServer.h"
#include "platform/audio/PulseAudio.h"

#include <QTest>
#include <cerrno>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const QString aggregateUID = QStringLiteral("org.stayvane.Stayvane.aggregate");
const uint32_t speakers = audioDeviceIdentifier("speakers");
const uint32_t blackHole = audioDeviceIdentifier("blackhole_2ch");

AggregateDeviceDescription description(const QStringList& subDevices, const QString& uid = aggregateUID)
{
    return {QStringLiteral("Stayvane Audio"), uid, true, subDevices, subDevices.value(0)};
}

QStringList combineModules()
{
    return PulseServer::modules().filter(QStringLiteral("module-combine-sink"));
}

} // namespace

class PulseAudioTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        for (const QString& module : combineModules())
            PulseServer::pactl({QStringLiteral("unload-module"), module.section(QLatin1Char('\t'), 0, 0)});
        PulseServer::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    }

    void identifierIsFnv1aOfTheSinkName()
    {
        static_assert(audioDeviceIdentifier("") == 0x811c9dc5u);
        static_assert(audioDeviceIdentifier("a") == 0xe40c292cu);
        static_assert(audioDeviceIdentifier("foobar") == 0xbf9cf968u);
    }

    void devicesAreTheSinks()
    {
        PulseAudio audio;
        std::vector<uint32_t> devices;
        QCOMPARE(audio.deviceList(devices), 0);
        std::vector<uint32_t> expected;
        for (const QString& name : PulseServer::sinkNames())
            expected.push_back(audioDeviceIdentifier(name.toStdString()));
        QCOMPARE(devices, expected);
        QCOMPARE(devices, (std::vector<uint32_t>{speakers, blackHole}));

        QByteArray name;
        std::optional<QString> uid;
        QCOMPARE(audio.deviceName(blackHole, name), 0);
        QCOMPARE(name, QByteArray("BlackHole 2ch\0", 14));
        QCOMPARE(audio.deviceUID(blackHole, uid), 0);
        QCOMPARE(uid, QStringLiteral("blackhole_2ch"));
        QCOMPARE(audio.deviceName(12345, name), -ENOENT);
        QCOMPARE(audio.deviceUID(12345, uid), -ENOENT);
        QCOMPARE(uid, std::nullopt);
    }

    void longNamesAreCutToTheBuffer()
    {
        const QString description(300, QLatin1Char('n'));
        QVERIFY(PulseServer::loadModule(QStringLiteral("module-null-sink"),
                                        QStringLiteral("sink_name=long sink_properties=device.description=") +
                                            description) >= 0);
        PulseAudio audio;
        QByteArray name;
        QCOMPARE(audio.deviceName(audioDeviceIdentifier("long"), name), 0);
        PulseServer::unloadModuleOf(QStringLiteral("long"));
        QCOMPARE(name, QByteArray(AudioPlatform::deviceNameCapacity, 'n'));
    }

    void defaultOutput()
    {
        PulseAudio audio;
        uint32_t device = 0;
        QCOMPARE(audio.defaultOutputDevice(device), 0);
        QCOMPARE(device, speakers);
        QCOMPARE(audio.setDefaultOutputDevice(blackHole), 0);
        QCOMPARE(PulseServer::defaultSink(), QStringLiteral("blackhole_2ch"));
        QCOMPARE(audio.setDefaultOutputDevice(12345), -ENOENT);
        QCOMPARE(PulseServer::defaultSink(), QStringLiteral("blackhole_2ch"));
    }

    void aggregateDevice()
    {
        PulseAudio audio;
        QCOMPARE(PulseServer::peakHeard(QStringLiteral("speakers"), QStringLiteral("blackhole_2ch.monitor")),
                 0);

        uint32_t device = 0;
        QCOMPARE(audio.createAggregateDevice(description({"speakers", "blackhole_2ch"}), device), 0);
        QCOMPARE(device, audioDeviceIdentifier(aggregateUID.toStdString()));
        QCOMPARE(PulseServer::sink(aggregateUID)[QStringLiteral("description")].toString(),
                 QStringLiteral("Stayvane Audio"));
        const QStringList modules = combineModules();
        QCOMPARE(modules.size(), 1);
        QVERIFY2(modules[0].contains(QStringLiteral("slaves=speakers,blackhole_2ch")),
                 qPrintable(modules[0]));
        std::vector<uint32_t> devices;
        QCOMPARE(audio.deviceList(devices), 0);
        QCOMPARE(devices.back(), device);

        // What plays into the aggregate device reaches the driver's capture side.
        QVERIFY(PulseServer::peakHeard(aggregateUID, QStringLiteral("blackhole_2ch.monitor")) > 10000);
        QVERIFY(PulseServer::peakHeard(aggregateUID, QStringLiteral("speakers.monitor")) > 10000);

        QCOMPARE(audio.destroyAggregateDevice(device), 0);
        QVERIFY(!PulseServer::sinkNames().contains(aggregateUID));
        QCOMPARE(combineModules(), QStringList());
        QCOMPARE(audio.destroyAggregateDevice(device), -ENOENT);
    }

    void refusedCreation_data()
    {
        QTest::addColumn<QStringList>("subDevices");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<int>("status");
        // PipeWire waits two seconds for a missing sub-device to appear before it refuses:
        // longer than a call may take.
        QTest::newRow("missing sub-device") << QStringList{"speakers", "gone"} << aggregateUID
                                            << (PulseServer::isPipeWire() ? -ETIMEDOUT : -EIO);
        QTest::newRow("space in a name") << QStringList{"speakers", "a slaves=x"} << aggregateUID << -EINVAL;
        QTest::newRow("comma in a name") << QStringList{"speakers", "a,b"} << aggregateUID << -EINVAL;
        QTest::newRow("quote in a name")
            << QStringList{"speakers'", "blackhole_2ch"} << aggregateUID << -EINVAL;
        QTest::newRow("quote in the UID") << QStringList{"speakers", "blackhole_2ch"} << "x\"y" << -EINVAL;
        QTest::newRow("no sub-devices") << QStringList{} << aggregateUID << -EINVAL;
    }

    void refusedCreation()
    {
        QFETCH(QStringList, subDevices);
        QFETCH(QString, uid);
        QFETCH(int, status);
        PulseAudio audio;
        uint32_t device = 0;
        QCOMPARE(audio.createAggregateDevice(description(subDevices, uid), device), status);
        QCOMPARE(device, 0u);
        // A refusal PipeWire has not sent yet leaves the module listed until it does.
        QTRY_COMPARE_WITH_TIMEOUT(combineModules(), QStringList(), 5000);
    }

    void leftoverAggregateDevice()
    {
        const QString common = QStringLiteral(" slaves=speakers,blackhole_2ch");
        QVERIFY(PulseServer::loadModule(QStringLiteral("module-combine-sink"),
                                        QStringLiteral("sink_name=") + aggregateUID + common) >= 0);
        QVERIFY(PulseServer::loadModule(QStringLiteral("module-combine-sink"),
                                        QStringLiteral("sink_name=someone.else") + common) >= 0);
        PulseAudio audio;
        bool removed = false;
        QCOMPARE(audio.destroyLeftoverAggregateDevice(aggregateUID, removed), 0);
        QVERIFY(removed);
        QCOMPARE(PulseServer::sinkNames(), (QStringList{"speakers", "blackhole_2ch", "someone.else"}));
        QCOMPARE(audio.destroyLeftoverAggregateDevice(aggregateUID, removed), 0);
        QVERIFY(!removed);
        // A combined sink of someone else's is not ours to destroy, whatever its identifier.
        QCOMPARE(audio.destroyAggregateDevice(blackHole), -ENOENT);
        QCOMPARE(PulseServer::sinkNames().size(), 3);
    }

    void noServer()
    {
        PulseAudio audio(QStringLiteral("unix:/nonexistent/pulse/native"));
        std::vector<uint32_t> devices;
        uint32_t device = 0;
        QCOMPARE(audio.deviceList(devices), -ENOENT);
        QCOMPARE(audio.defaultOutputDevice(device), -ENOENT);
        QCOMPARE(audio.createAggregateDevice(description({"speakers", "blackhole_2ch"}), device), -ENOENT);
        bool removed = true;
        QCOMPARE(audio.destroyLeftoverAggregateDevice(aggregateUID, removed), -ENOENT);
        QVERIFY(!removed);
    }

    // A server that stops answering costs each call its time limit, never more; once it
    // answers again so do the calls.
    void hungServer()
    {
        PulseServer server;
        PulseAudio connected;
        PulseAudio connecting;
        std::vector<uint32_t> devices;
        QCOMPARE(connected.deviceList(devices), 0);

        server.pause();
        QCOMPARE(connected.deviceList(devices), -ETIMEDOUT);
        QCOMPARE(connected.setDefaultOutputDevice(blackHole), -ETIMEDOUT);
        QCOMPARE(connecting.deviceList(devices), -ETIMEDOUT);
        server.resume();

        QCOMPARE(connected.deviceList(devices), 0);
        QCOMPARE(connecting.deviceList(devices), 0);
        QCOMPARE(devices.size(), size_t(2));
    }

    // Last: the server is replaced by a new one.
    void reconnectsAfterServerRestart()
    {
        PulseServer server;
        PulseAudio audio;
        uint32_t before = 0;
        QCOMPARE(audio.defaultOutputDevice(before), 0);

        server.stop();
        std::vector<uint32_t> devices;
        const int status = audio.deviceList(devices);
        QVERIFY2(status == -ENOENT || status == -EIO, qPrintable(QString::number(status)));
        QVERIFY(server.start());

        // Identifiers name the same sinks in the new server.
        uint32_t after = 0;
        QCOMPARE(audio.defaultOutputDevice(after), 0);
        QCOMPARE(after, before);
        QCOMPARE(audio.setDefaultOutputDevice(blackHole), 0);
        QCOMPARE(PulseServer::defaultSink(), QStringLiteral("blackhole_2ch"));
    }
};

QTEST_GUILESS_MAIN(PulseAudioTest)
#include "test_pulse_audio.moc"
