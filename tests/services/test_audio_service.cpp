// SPDX-License-Identifier: GPL-3.0-or-later

// AudioService on a fake audio layer: the paths a real audio server cannot easily be made
// to take (a device without UID, an unreadable default output, refused calls), the stored
// recovery key, and how AppState passes the service's changes on.
#include "EventLoop.h"
#include "FakeApp.h"
#include "FakePlatform.h"
#include "LogReader.h"
#include "StoredAudioService.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/AudioService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

constexpr uint32_t speakers = 41;
constexpr uint32_t blackHole = 42;
const QString key = QStringLiteral("audioOriginalOutputDeviceID");
const QString wantedKey = QStringLiteral("audioCaptureSinkWanted");

QByteArray bytes(const char* text, qsizetype size = -1)
{
    return size < 0 ? QByteArray(text) : QByteArray(text, size);
}

} // namespace

class AudioServiceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<JsonSettingsStore> m_store;
    std::unique_ptr<FakeAudio> m_audio;

    // A service as the panel's Audio tab finds it.
    std::unique_ptr<AudioService> makeService()
    {
        auto service = storedAudioService(*m_audio, *m_store);
        service->start();
        return service;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<JsonSettingsStore>(m_dir->filePath(QStringLiteral("settings.json")));
        m_audio = std::make_unique<FakeAudio>();
        m_audio->addDevice(speakers, QStringLiteral("Speakers"), QStringLiteral("speakers"));
        m_audio->addDevice(blackHole, QStringLiteral("BlackHole 2ch"), QStringLiteral("blackhole_2ch"));
        m_audio->defaultDevice = speakers;
    }

    void deviceNameFromBytes_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<QString>("name");
        QTest::newRow("terminated") << bytes("BlackHole 2ch\0junk", 18) << "BlackHole 2ch";
        QTest::newRow("empty") << bytes("\0", 1) << "";
        QTest::newRow("invalid UTF-8 replaced") << bytes("Black\xffHole\0", 11) << "Black\uFFFDHole";
        QByteArray full(255, 'x');
        full.append('\xc3'); // first half of a two-byte character, cut off by the buffer's end
        QTest::newRow("no terminator, character cut in half") << full << QString(255, QLatin1Char('x'));
        QByteArray fullAscii(256, 'y');
        QTest::newRow("no terminator") << fullAscii << QString(256, QLatin1Char('y'));
        QTest::newRow("longer than the buffer") << QByteArray(300, 'z') << QString(256, QLatin1Char('z'));
    }

    void deviceNameFromBytes()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(QString, name);
        QCOMPARE(AudioService::deviceNameFromBytes(buffer), name);
    }

    void detection_data()
    {
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::addColumn<QStringList>("uids"); // "" for none
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("line");
        QTest::newRow("first in list order")
            << QList<QByteArray>{"Speakers", "BlackHole 2ch", "BlackHole 16ch"}
            << QStringList{"s", "bh2", "bh16"} << true << "bh2"
            << "[INFO] Capture sink detected: BlackHole 2ch, UID=bh2";
        QTest::newRow("lower case is not the driver")
            << QList<QByteArray>{"blackhole 2ch", "Speakers"} << QStringList{"bh", "s"} << false << ""
            << "";
        QTest::newRow("driver without UID")
            << QList<QByteArray>{"BlackHole 2ch"} << QStringList{""} << true << ""
            << "[INFO] Capture sink detected: BlackHole 2ch, UID=nil";
        QTest::newRow("invalid UTF-8 in the name")
            << QList<QByteArray>{"Black\xffHole", "\xfe BlackHole 2ch"} << QStringList{"a", "b"} << true
            << "b"
            << "[INFO] Capture sink detected: \uFFFD BlackHole 2ch, UID=b";
        QTest::newRow("no devices") << QList<QByteArray>{} << QStringList{} << false << ""
                                    << "";
    }

    void detection()
    {
        QFETCH(QList<QByteArray>, names);
        QFETCH(QStringList, uids);
        QFETCH(bool, installed);
        QFETCH(QString, uid);
        QFETCH(QString, line);
        m_audio->devices.clear();
        for (qsizetype i = 0; i < names.size(); ++i) {
            QByteArray name = names[i];
            name.append('\0');
            m_audio->devices.push_back(
                {uint32_t(10 + i), name, uids[i].isEmpty() ? std::nullopt : std::optional<QString>(uids[i])});
        }
        LogReader log;
        const auto service = makeService();
        QCOMPARE(service->isDriverInstalled(), installed);
        QCOMPARE(service->driverDeviceUID().value_or(QString()), uid);
        QCOMPARE(log.lines(), line.isEmpty() ? QStringList() : QStringList{line});
    }

    // The sound server is asked nothing until something needs it, unless the settings hold
    // work left by an earlier process.
    void restsUntilNeeded_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("asksAtConstruction");
        QTest::newRow("nothing stored") << "" << false;
        QTest::newRow("capture sink wanted") << QStringLiteral("audioCaptureSinkWanted") << true;
        QTest::newRow("output device to put back") << key << true;
    }
    void restsUntilNeeded()
    {
        QFETCH(QString, stored);
        QFETCH(bool, asksAtConstruction);
        if (stored == QLatin1String("audioCaptureSinkWanted"))
            m_store->setBool(stored, true);
        else if (!stored.isEmpty())
            m_store->setInteger(stored, speakers);
        const auto service = storedAudioService(*m_audio, *m_store);
        QCOMPARE(!m_audio->calls.isEmpty(), asksAtConstruction);
        QCOMPARE(service->isDriverInstalled(), asksAtConstruction);

        service->start();
        QVERIFY(service->isDriverInstalled());
        const qsizetype calls = m_audio->calls.size();
        service->start();
        QCOMPARE(m_audio->calls.size(), calls);
    }

    // A server that does not answer the first listing is asked nothing more; the work is
    // done at the next need once it answers.
    void startWaitsForAnAnswer()
    {
        m_store->setInteger(key, speakers);
        m_audio->defaultDevice = blackHole;
        m_audio->listStatus = -110;
        const auto service = storedAudioService(*m_audio, *m_store);
        QCOMPARE(m_audio->calls, QStringList{"list"});

        m_audio->listStatus = 0;
        service->start();
        QCOMPARE(m_audio->defaultDevice, speakers);
        QVERIFY(!JsonSettingsStore(m_store->filePath()).value(key));
        QVERIFY(service->isDriverInstalled());
    }

    // An unreadable name skips that device; an unreadable list means no driver, and
    // keeps the UID found before.
    void detectionWithFailingCalls()
    {
        m_audio->devices.insert(m_audio->devices.begin(),
                                {7, bytes("BlackHole 64ch\0", 15), QStringLiteral("bh64"), -5});
        const auto service = makeService();
        QCOMPARE(service->driverDeviceUID(), QStringLiteral("blackhole_2ch"));

        m_audio->listStatus = -110;
        QSignalSpy changes(service.get(), &ObservableObject::willChange);
        service->detectCaptureSink();
        QVERIFY(!service->isDriverInstalled());
        QCOMPARE(service->driverDeviceUID(), QStringLiteral("blackhole_2ch"));
        QCOMPARE(changes.count(), 1);
    }

    // The wanted sink is made at start only where it is missing: never a second one.
    void wantedCaptureSinkAtStart_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("creations");
        QTest::newRow("wanted and missing") << true << false << 1;
        QTest::newRow("wanted and present") << true << true << 0;
        QTest::newRow("not wanted") << false << false << 0;
    }
    void wantedCaptureSinkAtStart()
    {
        QFETCH(bool, wanted);
        QFETCH(bool, present);
        QFETCH(int, creations);
        if (wanted)
            m_store->setBool(wantedKey, true);
        if (present)
            m_audio->addDevice(audioDeviceIdentifier("stayvane_capture"), QStringLiteral("Stayvane Capture"),
                               QStringLiteral("stayvane_capture"));
        const auto service = makeService();
        QCOMPARE(m_audio->calls.filter(QStringLiteral("create capture")).size(), creations);
        QCOMPARE(service->hasOwnCaptureSink(), wanted);
        QCOMPARE(service->driverDeviceUID(),
                 wanted ? QStringLiteral("stayvane_capture") : QStringLiteral("blackhole_2ch"));
    }

    void refusedCaptureSinkIsNotRemembered()
    {
        m_audio->createCaptureStatus = -13;
        const auto service = makeService();
        LogReader log;
        service->createCaptureSink();
        QCOMPARE(log.lines(),
                 (QStringList{"[ERROR] Failed to create capture sink: -13",
                              "[INFO] Capture sink detected: BlackHole 2ch, UID=blackhole_2ch"}));
        QVERIFY(!service->hasOwnCaptureSink());
        QVERIFY(!m_store->boolForKey(wantedKey).value_or(false));
    }

    void startAndStop()
    {
        const auto service = makeService();
        LogReader log;
        QSignalSpy changes(service.get(), &ObservableObject::willChange);
        m_audio->calls.clear();

        service->startRouting();
        QVERIFY(service->isRouting());
        QCOMPARE(changes.count(), 1);
        const AggregateDeviceDescription& description = m_audio->lastDescription;
        QCOMPARE(description.name, QStringLiteral("Stayvane Audio"));
        QVERIFY(description.uid.endsWith(QStringLiteral(".aggregate")));
        QVERIFY(description.isPrivate);
        QCOMPARE(description.subDeviceUIDs, (QStringList{"speakers", "blackhole_2ch"}));
        QCOMPARE(description.masterSubDeviceUID, QStringLiteral("speakers"));
        QCOMPARE(m_audio->defaultDevice, 900u);
        QCOMPARE(service->aggregateDeviceID(), 900u);
        QCOMPARE(service->originalOutputDeviceID(), speakers);
        QCOMPARE(m_store->value(key), QJsonValue(qint64(speakers)));
        QCOMPARE(log.lines(), QStringList{"[INFO] Audio routing started: aggregate device 900"});

        // A second start does nothing at all.
        m_audio->calls.clear();
        log.reset();
        service->startRouting();
        QCOMPARE(m_audio->calls, QStringList());
        QCOMPARE(log.lines(), QStringList());
        QCOMPARE(m_audio->aggregates.size(), size_t(1));

        service->stopRouting();
        QVERIFY(!service->isRouting());
        // The output goes back before the aggregate device is destroyed; then a new detection.
        QCOMPARE(m_audio->calls.mid(0, 3), (QStringList{"set default 41", "destroy 900", "list"}));
        QCOMPARE(m_audio->defaultDevice, speakers);
        QVERIFY(m_audio->aggregates.empty());
        QCOMPARE(service->aggregateDeviceID(), 0u);
        QVERIFY(!m_store->value(key));
        QCOMPARE(log.lines(),
                 (QStringList{"[INFO] Audio routing stopped",
                              "[INFO] Capture sink detected: BlackHole 2ch, UID=blackhole_2ch"}));

        // Stopping while idle does nothing, not even a detection.
        m_audio->calls.clear();
        log.reset();
        service->stopRouting();
        QCOMPARE(m_audio->calls, QStringList());
        QCOMPARE(log.lines(), QStringList());
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("line");
        QTest::addColumn<uint>("original");
        QTest::addColumn<bool>("created");
        QTest::newRow("driver missing") << "no driver"
                                        << "[ERROR] Cannot start routing: no capture sink" << 0u << false;
        QTest::newRow("driver without UID") << "driver without uid"
                                            << "[ERROR] Cannot start routing: no capture sink" << 0u << false;
        QTest::newRow("default output unreadable")
            << "default status"
            << "[ERROR] Cannot get default output device" << 0u << false;
        QTest::newRow("no default output") << "default 0"
                                           << "[ERROR] Cannot get default output device" << 0u << false;
        QTest::newRow("output without UID")
            << "output without uid"
            << "[ERROR] Cannot get UID for default output device" << uint(speakers) << false;
        QTest::newRow("creation refused")
            << "create status"
            << "[ERROR] Failed to create aggregate device: -5" << uint(speakers) << true;
    }

    void startFailures()
    {
        QFETCH(QString, setup);
        QFETCH(QString, line);
        QFETCH(uint, original);
        QFETCH(bool, created);
        if (setup == QLatin1String("no driver"))
            m_audio->devices.pop_back();
        if (setup == QLatin1String("driver without uid"))
            m_audio->devices.back().uid.reset();
        if (setup == QLatin1String("default status"))
            m_audio->defaultStatus = -110;
        if (setup == QLatin1String("default 0"))
            m_audio->defaultDevice = 0;
        if (setup == QLatin1String("output without uid"))
            m_audio->devices.front().uid.reset();
        if (setup == QLatin1String("create status"))
            m_audio->createStatus = -5;
        const uint32_t defaultBefore = m_audio->defaultDevice;
        const auto service = makeService();
        LogReader log;
        m_audio->calls.clear();

        service->startRouting();
        QCOMPARE(log.lines(), QStringList{line});
        QVERIFY(!service->isRouting());
        QCOMPARE(service->originalOutputDeviceID(), original);
        QCOMPARE(service->aggregateDeviceID(), 0u);
        QCOMPARE(m_audio->calls.contains(QStringLiteral("create")), created);
        QCOMPARE(m_audio->defaultDevice, defaultBefore);
        QVERIFY(!m_store->value(key));
    }

    // The key is on disk before the aggregate device is asked for, so a process dying in
    // between still gets its output back at the next start.
    void keyIsStoredBeforeCreation()
    {
        const auto service = makeService();
        std::optional<QJsonValue> onDisk;
        m_audio->onCreate = [&] { onDisk = JsonSettingsStore(m_store->filePath()).value(key); };
        service->startRouting();
        QCOMPARE(onDisk, QJsonValue(qint64(speakers)));
    }

    void teardownFailures()
    {
        const auto service = makeService();
        service->startRouting();
        m_audio->setDefaultStatus = -2;
        m_audio->destroyStatus = -13;
        LogReader log;
        service->stopRouting();
        QCOMPARE(log.lines().mid(0, 3), (QStringList{"[ERROR] Failed to set default output device: -2",
                                                     "[ERROR] Failed to destroy aggregate device: -13",
                                                     "[INFO] Audio routing stopped"}));
        QVERIFY(!service->isRouting());
        QCOMPARE(service->aggregateDeviceID(), 0u);
        QVERIFY(!m_store->value(key));
    }

    void recovery_data()
    {
        QTest::addColumn<QJsonValue>("stored"); // undefined for no key
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("setDefault");
        const QString discarded = QStringLiteral("[ERROR] Discarded invalid audioOriginalOutputDeviceID: ");
        QTest::newRow("no key") << QJsonValue(QJsonValue::Undefined) << QStringList() << "";
        QTest::newRow("73") << QJsonValue(73)
                            << QStringList{"[INFO] Recovering audio state: restoring original device 73",
                                           "[ERROR] Failed to set default output device: -2"}
                            << "set default 73";
        QTest::newRow("speakers")
            << QJsonValue(qint64(speakers))
            << QStringList{"[INFO] Recovering audio state: restoring original device 41"} << "set default 41";
        QTest::newRow("largest identifier")
            << QJsonValue(qint64(4294967295))
            << QStringList{"[INFO] Recovering audio state: restoring original device 4294967295",
                           "[ERROR] Failed to set default output device: -2"}
            << "set default 4294967295";
        QTest::newRow("too large") << QJsonValue(qint64(4294967296)) << QStringList{discarded + "4294967296"}
                                   << "";
        QTest::newRow("negative") << QJsonValue(-1) << QStringList{discarded + "-1"} << "";
        QTest::newRow("fraction") << QJsonValue(41.5) << QStringList{discarded + "41.5"} << "";
        QTest::newRow("text") << QJsonValue(QStringLiteral("41")) << QStringList{discarded + "\"41\""} << "";
        QTest::newRow("boolean") << QJsonValue(true) << QStringList{discarded + "true"} << "";
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << QStringList{discarded + "{\"a\":1}"}
                                << "";
    }

    void recovery()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QStringList, lines);
        QFETCH(QString, setDefault);
        if (!stored.isUndefined())
            m_store->setValue(key, stored);
        m_audio->devices.pop_back(); // no driver, so no detection line
        LogReader log;
        const auto service = makeService();
        QCOMPARE(log.lines(), lines);
        const QStringList setCalls = m_audio->calls.filter(QStringLiteral("set default"));
        QCOMPARE(setCalls, setDefault.isEmpty() ? QStringList() : QStringList{setDefault});
        // A recovered device is removed at once; an unusable value is left to the next save.
        if (!setDefault.isEmpty())
            QCOMPARE(JsonSettingsStore(m_store->filePath()).value(key), std::nullopt);
        else
            QCOMPARE(JsonSettingsStore(m_store->filePath()).value(key),
                     stored.isUndefined() ? std::nullopt : std::optional(stored));
    }

    // A combined device left by a killed process goes first, then the output comes back.
    void leftoverAggregateRemovedBeforeRecovery()
    {
        AggregateDeviceDescription leftover =
            AudioService::aggregateDeviceDescription("speakers", "blackhole_2ch");
        m_audio->aggregates[555] = leftover;
        m_audio->defaultDevice = 555;
        m_store->setInteger(key, speakers);
        LogReader log;
        const auto service = makeService();
        QVERIFY(m_audio->aggregates.empty());
        QCOMPARE(m_audio->defaultDevice, speakers);
        const qsizetype removedAt =
            m_audio->calls.indexOf(QStringLiteral("destroy leftover ") + AudioService::aggregateDeviceUID);
        QVERIFY(removedAt >= 0);
        QVERIFY(removedAt < m_audio->calls.indexOf(QStringLiteral("set default 41")));
        QCOMPARE(log.lines().mid(1),
                 (QStringList{"[INFO] Removed leftover aggregate device " + AudioService::aggregateDeviceUID,
                              "[INFO] Recovering audio state: restoring original device 41"}));
    }

    // Destroying the service undoes a routing in place, silently; after a failed start it
    // leaves the output alone, whatever the user chose since.
    void destruction()
    {
        auto service = makeService();
        service->startRouting();
        LogReader log;
        service.reset();
        QCOMPARE(m_audio->defaultDevice, speakers);
        QVERIFY(m_audio->aggregates.empty());
        QVERIFY(!m_store->value(key));
        QCOMPARE(log.lines(), QStringList());

        m_audio->createStatus = -5;
        service = makeService();
        service->startRouting();
        m_audio->defaultDevice = 77; // the user picked another output meanwhile
        m_audio->calls.clear();
        service.reset();
        QCOMPARE(m_audio->defaultDevice, 77u);
        QCOMPARE(m_audio->calls, QStringList());
    }

    // A restarted server has lost the aggregate device: routing ends once the new server
    // answers, the user's output goes back where the server has it, and the recovery key
    // goes only once it is the default again.
    void serverRestartEndsRouting_data()
    {
        QTest::addColumn<bool>("outputOnNewServer");
        QTest::addColumn<int>("setDefaultStatus");
        QTest::addColumn<bool>("keyKept");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("output back") << true << 0 << false
                                     << "[INFO] Audio routing ended: the aggregate device is gone; output "
                                        "device 41 is the default again";
        QTest::newRow("output missing") << false << 0 << true
                                        << "[ERROR] Audio routing ended: the aggregate device is gone; "
                                           "output device 41 not restored, kept "
                                           "for recovery";
        QTest::newRow("default refused") << true << -EIO << true
                                         << "[ERROR] Audio routing ended: the aggregate device is gone; "
                                            "output device 41 not restored, kept "
                                            "for recovery";
    }

    void serverRestartEndsRouting()
    {
        QFETCH(bool, outputOnNewServer);
        QFETCH(int, setDefaultStatus);
        QFETCH(bool, keyKept);
        QFETCH(QString, logLine);
        const auto service = makeService();
        service->setServerCheckSchedule(10, 50);
        service->startRouting();
        QVERIFY(service->isRouting());

        // The old server is gone: calls fail for a while, then the new one answers with its
        // own devices and default.
        m_audio->aggregates.clear();
        m_audio->listStatus = -ENOENT;
        if (!outputOnNewServer)
            m_audio->devices.erase(m_audio->devices.begin());
        m_audio->defaultDevice = blackHole;
        m_audio->setDefaultStatus = setDefaultStatus;
        LogReader log;
        m_audio->send(AudioServerEvent::serverLost);
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(service->isRouting());
        m_audio->listStatus = 0;

        QTRY_VERIFY(!service->isRouting());
        QCOMPARE(service->aggregateDeviceID(), 0u);
        QCOMPARE(m_audio->defaultDevice, outputOnNewServer && setDefaultStatus == 0 ? speakers : blackHole);
        QCOMPARE(m_store->value(key).has_value(), keyKept);
        QVERIFY2(log.lines().contains(logLine), qPrintable(log.lines().join(QLatin1Char('\n'))));
        QVERIFY(
            log.contains(QStringLiteral("[INFO] Capture sink detected: BlackHole 2ch, UID=blackhole_2ch")));
        QVERIFY(service->isDriverInstalled());

        // Nothing is left to undo, and routing starts again on the new server.
        m_audio->setDefaultStatus = 0;
        if (!outputOnNewServer) {
            // The new server lists the output a moment later: it goes back then.
            m_audio->addDevice(speakers, QStringLiteral("Speakers"), QStringLiteral("speakers"));
            m_audio->send(AudioServerEvent::deviceAdded);
            QTRY_COMPARE(m_audio->defaultDevice, speakers);
            QVERIFY(!m_store->value(key));
        }
        if (outputOnNewServer) {
            m_audio->defaultDevice = speakers;
            service->startRouting();
            QVERIFY(service->isRouting());
        }
    }

    // A connection that ends while the aggregate device lives on changes nothing; a server
    // that never comes back ends routing without touching the key, and without a driver.
    void serverLossWithoutRestart()
    {
        const auto service = makeService();
        service->setServerCheckSchedule(10, 5);
        service->startRouting();
        m_audio->addDevice(900, QStringLiteral("Stayvane Audio"), AudioService::aggregateDeviceUID);
        LogReader log;
        m_audio->send(AudioServerEvent::serverLost);
        QTRY_VERIFY(log.contains(QStringLiteral("[INFO] Audio server reconnected; routing continues")));
        QVERIFY(service->isRouting());
        QCOMPARE(m_audio->defaultDevice, 900u);

        m_audio->listStatus = -ENOENT;
        log.reset();
        m_audio->send(AudioServerEvent::serverLost);
        QTRY_VERIFY(!service->isRouting());
        QVERIFY(!service->isDriverInstalled());
        QVERIFY(m_store->value(key).has_value());
        QCOMPARE(log.lines(), QStringList{"[ERROR] Audio routing ended: the audio server is gone; output "
                                          "device 41 not restored, kept for recovery"});
    }

    // A device removed from the running server: only the aggregate device's end matters,
    // and only while routing.
    void deviceRemoved()
    {
        const auto service = makeService();
        m_audio->calls.clear();
        m_audio->send(AudioServerEvent::deviceRemoved);
        QCOMPARE(m_audio->calls, QStringList());

        service->startRouting();
        m_audio->addDevice(900, QStringLiteral("Stayvane Audio"), AudioService::aggregateDeviceUID);
        m_audio->send(AudioServerEvent::deviceRemoved);
        QVERIFY(service->isRouting());

        m_audio->devices.pop_back();
        m_audio->aggregates.clear();
        m_audio->defaultDevice = blackHole;
        m_audio->send(AudioServerEvent::deviceRemoved);
        QVERIFY(!service->isRouting());
        QCOMPARE(m_audio->defaultDevice, speakers);
        QVERIFY(!m_store->value(key));
    }

    // Not routing, a restarted server is only looked at again for the driver.
    void serverRestartRedetectsDriver()
    {
        const auto service = makeService();
        service->setServerCheckSchedule(10, 5);
        QVERIFY(service->isDriverInstalled());
        m_audio->devices.pop_back();
        LogReader log;
        m_audio->send(AudioServerEvent::serverLost);
        QTRY_VERIFY(!service->isDriverInstalled());
        QVERIFY(!service->driverDeviceUID());
        QCOMPARE(log.lines(), QStringList{"[INFO] Audio server reconnected"});

        // The new server lists the sink a moment later.
        m_audio->addDevice(blackHole, QStringLiteral("BlackHole 2ch"), QStringLiteral("blackhole_2ch"));
        m_audio->send(AudioServerEvent::deviceAdded);
        QTRY_VERIFY(service->isDriverInstalled());
        QCOMPARE(service->driverDeviceUID(), QStringLiteral("blackhole_2ch"));
    }

    // AppState passes each change of the service on one event-loop turn later; a change of
    // the recovery state is a change of the settings, announced and written at once.
    void appStateReannouncesQueued()
    {
        FakeApp app;
        FakePlatform& fake = app.fake;
        fake.audio->addDevice(speakers, QStringLiteral("Speakers"), QStringLiteral("speakers"));
        fake.audio->addDevice(blackHole, QStringLiteral("BlackHole 2ch"), QStringLiteral("blackhole_2ch"));
        fake.audio->defaultDevice = speakers;
        AppState& state = app.start();
        state.audioService().start();
        QVERIFY(state.audioService().isDriverInstalled());
        QCoreApplication::processEvents(); // the other services' changes made during start-up
        QSignalSpy changes(&state, &ObservableObject::willChange);
        state.audioService().startRouting();
        QCOMPARE(changes.count(), 1);
        QCOMPARE(JsonSettingsStore(app.store.filePath()).value(key), QJsonValue(qint64(speakers)));
        QTRY_COMPARE(changes.count(), 2);
        QVERIFY(state.audioService().isRouting());

        state.audioService().stopRouting();
        QCOMPARE(JsonSettingsStore(app.store.filePath()).value(key), std::nullopt);
        QCOMPARE(JsonSettingsStore(app.store.filePath()).value(QStringLiteral("operationMode")),
                 QJsonValue(QStringLiteral("manual")));
    }
};

QTEST_GUILESS_MAIN(AudioServiceTest)
#include "test_audio_service.moc"
