// SPDX-License-Identifier: GPL-3.0-or-later

// AudioService on the PulseAudio backend, against a real pulseaudio daemon with the null
// sinks "Speakers" (the default) and "BlackHole 2ch".
#include "LogReader.h"
#include "PulseServer.h"
#include "StoredAudioService.h"
#include "platform/audio/PulseAudio.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/AudioService.h"

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const QString key = QStringLiteral("audioOriginalOutputDeviceID");
const QString driverDetected =
    QStringLiteral("[INFO] Capture sink detected: BlackHole 2ch, UID=blackhole_2ch");

// The service's own lines, without the backend's debug details.
QStringList serviceLines(const LogReader& log)
{
    QStringList lines = log.lines();
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("[DEBUG] ")); });
    return lines;
}

QStringList combineModules()
{
    return PulseServer::modules().filter(QStringLiteral("module-combine-sink"));
}

void addNullSink(const QString& name, const QString& description)
{
    QVERIFY(PulseServer::loadModule(QStringLiteral("module-null-sink"),
                                    QStringLiteral("sink_name=%1 sink_properties=\"device.description='%2'\"")
                                        .arg(name, description)) >= 0);
}

} // namespace

class AudioRoutingTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<JsonSettingsStore> m_store;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<JsonSettingsStore>(m_dir->filePath(QStringLiteral("settings.json")));
    }

    // Back to the two sinks of the session, Speakers the default.
    void cleanup()
    {
        for (const QString& module : combineModules())
            PulseServer::pactl({QStringLiteral("unload-module"), module.section(QLatin1Char('\t'), 0, 0)});
        for (const QString& sink : PulseServer::sinkNames())
            if (sink != QLatin1String("speakers") && sink != QLatin1String("blackhole_2ch"))
                PulseServer::unloadModuleOf(sink);
        if (!PulseServer::sinkNames().contains(QStringLiteral("blackhole_2ch")))
            addNullSink(QStringLiteral("blackhole_2ch"), QStringLiteral("BlackHole 2ch"));
        PulseServer::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    }

    void detectionTakesTheFirstMatchInListOrder()
    {
        addNullSink(QStringLiteral("lower"), QStringLiteral("blackhole lower case"));
        addNullSink(QStringLiteral("bh16"), QStringLiteral("BlackHole 16ch"));
        PulseAudio audio;
        LogReader log;
        const auto service = storedAudioService(audio, *m_store);
        service->start();
        QVERIFY(service->isDriverInstalled());
        QCOMPARE(service->driverDeviceUID(), QStringLiteral("blackhole_2ch"));
        QCOMPARE(serviceLines(log), QStringList{driverDetected});

        PulseServer::unloadModuleOf(QStringLiteral("blackhole_2ch"));
        service->detectCaptureSink();
        QCOMPARE(service->driverDeviceUID(), QStringLiteral("bh16"));

        PulseServer::unloadModuleOf(QStringLiteral("bh16"));
        service->detectCaptureSink();
        QVERIFY(!service->isDriverInstalled());
        QCOMPARE(service->driverDeviceUID(), std::nullopt);
    }

    void routesThroughTheCombinedSinkAndBack()
    {
        PulseAudio audio;
        const auto service = storedAudioService(audio, *m_store);
        service->start();
        LogReader log;

        service->startRouting();
        QVERIFY(service->isRouting());
        const QString aggregate = AudioService::aggregateDeviceUID;
        // PipeWire takes the new default a moment after it said yes.
        QTRY_COMPARE(PulseServer::defaultSink(), aggregate);
        QCOMPARE(PulseServer::sink(aggregate)[QStringLiteral("description")].toString(),
                 QStringLiteral("Stayvane Audio"));
        const QStringList modules = combineModules();
        QCOMPARE(modules.size(), 1);
        QVERIFY2(modules[0].contains(QStringLiteral("slaves=speakers,blackhole_2ch")),
                 qPrintable(modules[0]));
        QCOMPARE(m_store->value(key), QJsonValue(qint64(audioDeviceIdentifier("speakers"))));
        QCOMPARE(serviceLines(log),
                 QStringList{QStringLiteral("[INFO] Audio routing started: aggregate device %1")
                                 .arg(audioDeviceIdentifier(aggregate.toStdString()))});

        // What any application plays now reaches the driver's capture side.
        QVERIFY(PulseServer::peakHeard(QStringLiteral("@DEFAULT_SINK@"),
                                       QStringLiteral("blackhole_2ch.monitor")) > 10000);

        log.reset();
        service->stopRouting();
        QVERIFY(!service->isRouting());
        QTRY_COMPARE(PulseServer::defaultSink(), QStringLiteral("speakers"));
        QVERIFY(!PulseServer::sinkNames().contains(aggregate));
        QCOMPARE(combineModules(), QStringList());
        QVERIFY(!m_store->value(key));
        QCOMPARE(serviceLines(log), (QStringList{"[INFO] Audio routing stopped", driverDetected}));
    }

    void failuresLeaveEverythingAsItWas_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("line");
        QTest::newRow("no BlackHole sink")
            << "no driver" << false << "[ERROR] Cannot start routing: no capture sink";
        QTest::newRow("no audio server")
            << "no server" << false << "[ERROR] Cannot start routing: no capture sink";
        QTest::newRow("server stopped answering")
            << "hung server" << true << "[ERROR] Cannot get default output device";
        // PipeWire waits two seconds for a missing sub-device before it refuses: longer than a
        // call may take.
        QTest::newRow("creation refused") << "driver gone" << true
                                          << QStringLiteral("[ERROR] Failed to create aggregate device: %1")
                                                 .arg(PulseServer::isPipeWire() ? -ETIMEDOUT : -EIO);
    }

    void failuresLeaveEverythingAsItWas()
    {
        QFETCH(QString, situation);
        QFETCH(bool, installed);
        QFETCH(QString, line);
        if (situation == QLatin1String("no driver"))
            PulseServer::unloadModuleOf(QStringLiteral("blackhole_2ch"));
        PulseServer server;
        PulseAudio audio(situation == QLatin1String("no server") ? QStringLiteral("unix:/nonexistent/native")
                                                                 : QString());
        const auto service = storedAudioService(audio, *m_store);
        service->start();
        QCOMPARE(service->isDriverInstalled(), installed);
        if (situation == QLatin1String("driver gone"))
            PulseServer::unloadModuleOf(QStringLiteral("blackhole_2ch"));
        if (situation == QLatin1String("hung server"))
            server.pause();

        LogReader log;
        service->startRouting();
        server.resume();
        QCOMPARE(serviceLines(log), QStringList{line});
        QVERIFY(!service->isRouting());
        QCOMPARE(service->aggregateDeviceID(), 0u);
        QCOMPARE(PulseServer::defaultSink(), QStringLiteral("speakers"));
        QTRY_COMPARE_WITH_TIMEOUT(combineModules(), QStringList(), 5000);
        QVERIFY(!m_store->value(key));
    }
};

QTEST_GUILESS_MAIN(AudioRoutingTest)
#include "test_audio_routing.moc"
