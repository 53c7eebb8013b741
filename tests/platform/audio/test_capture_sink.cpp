// SPDX-License-Identifier: GPL-3.0-or-later

// Stayvane's own capture sink on the real sound server of the session (pulseaudio, or
// pipewire-pulse in the _pipewire run), which starts with the sinks "Speakers" (the
// default) and "BlackHole 2ch": made on request, preferred to a hand-made sink, routed
// into, made again after the server restarts and at the next start, and removed.
#include "LogReader.h"
#include "PulseServer.h"
#include "StoredAudioService.h"
#include "platform/audio/PulseAudio.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/AudioService.h"

#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const QString ours = AudioService::captureSinkUID;
const QString wantedKey = QStringLiteral("audioCaptureSinkWanted");

bool hasOurSink()
{
    return PulseServer::sinkNames().contains(ours);
}

} // namespace

class CaptureSinkTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<JsonSettingsStore> m_store;

private Q_SLOTS:
    void initTestCase()
    {
        m_store = std::make_unique<JsonSettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
    }

    // Without a hand-made sink, ours is the only way to route.
    void ourSinkAloneIsEnough()
    {
        PulseServer::unloadModuleOf(QStringLiteral("blackhole_2ch"));
        PulseAudio audio;
        const auto service = storedAudioService(audio, *m_store);
        QVERIFY(!service->isDriverInstalled());
        service->createCaptureSink();
        QVERIFY(service->isDriverInstalled());
        service->startRouting();
        QVERIFY(service->isRouting());
        service->stopRouting();
        service->removeCaptureSink();
        QVERIFY(!service->isDriverInstalled());
        QVERIFY(!hasOurSink());
        QVERIFY(PulseServer::loadModule(
                    QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=blackhole_2ch "
                                   "sink_properties=\"device.description='BlackHole 2ch'\"")) >= 0);
    }

    // Last: the server it restarts goes with the test.
    void createRouteRestartRemove()
    {
        PulseServer server;
        auto audio = std::make_unique<PulseAudio>();
        auto service = storedAudioService(*audio, *m_store);
        QCOMPARE(service->driverDeviceUID(), QStringLiteral("blackhole_2ch"));
        QVERIFY(!service->hasOwnCaptureSink());

        // Made on request, and chosen over the hand-made sink listed before it.
        LogReader log;
        service->createCaptureSink();
        QVERIFY(hasOurSink());
        QCOMPARE(PulseServer::sink(ours)[QStringLiteral("description")].toString(),
                 QStringLiteral("Stayvane Capture"));
        QVERIFY(service->hasOwnCaptureSink());
        QCOMPARE(service->driverDeviceUID(), ours);
        QCOMPARE(service->captureSinkName(), QStringLiteral("Stayvane Capture"));
        QCOMPARE(m_store->boolForKey(wantedKey), std::optional<bool>(true));
        QVERIFY(log.lines().contains(QStringLiteral("[INFO] Capture sink created: Stayvane Capture")));

        // Routing plays into it: its monitor hears what the default output plays.
        service->startRouting();
        QVERIFY(service->isRouting());
        const QStringList combined = PulseServer::modules().filter(QStringLiteral("module-combine-sink"));
        QCOMPARE(combined.size(), 1);
        QVERIFY2(combined[0].contains(QStringLiteral("slaves=speakers,stayvane_capture")),
                 qPrintable(combined[0]));
        QVERIFY(PulseServer::peakHeard(QStringLiteral("@DEFAULT_SINK@"), ours + QStringLiteral(".monitor")) >
                10000);

        // Never removed from under a routing.
        service->removeCaptureSink();
        QVERIFY(hasOurSink());
        QVERIFY(log.lines().contains(QStringLiteral("[ERROR] Cannot remove the capture sink while routing")));
        service->stopRouting();
        QCOMPARE(PulseServer::defaultSink(), QStringLiteral("speakers"));

        // A restarted server has forgotten it: it is made again while wanted.
        server.stop();
        QVERIFY(server.start());
        QTRY_VERIFY_WITH_TIMEOUT(hasOurSink(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(service->hasOwnCaptureSink(), 20000);

        // So is it at the next start of the program.
        service.reset();
        audio.reset();
        PulseServer::unloadModuleOf(ours);
        QVERIFY(!hasOurSink());
        audio = std::make_unique<PulseAudio>();
        service = storedAudioService(*audio, *m_store);
        QVERIFY(hasOurSink());
        QVERIFY(service->hasOwnCaptureSink());

        // Removed: gone from the server and from the settings; the hand-made sink is used.
        service->removeCaptureSink();
        QVERIFY(!hasOurSink());
        QVERIFY(!m_store->boolForKey(wantedKey).value_or(false));
        QVERIFY(!service->hasOwnCaptureSink());
        QCOMPARE(service->driverDeviceUID(), QStringLiteral("blackhole_2ch"));

        // And not made again at the next start.
        service.reset();
        audio = std::make_unique<PulseAudio>();
        service = storedAudioService(*audio, *m_store);
        QVERIFY(!hasOurSink());
    }
};

QTEST_GUILESS_MAIN(CaptureSinkTest)
#include "test_capture_sink.moc"
