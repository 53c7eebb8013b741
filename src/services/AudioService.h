// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio/AudioPlatform.h"
#include "services/AudioRecovery.h"
#include "services/ObservableObject.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace stayvane {

// Routes system audio through an aggregate output device (a combined sink) made of the
// current output device and a capture sink, whose monitor capture applications record,
// so that they hear what the user hears. The capture sink is Stayvane's own, made on the
// user's request and made again at start and after a sound-server restart while wanted,
// or one set up by hand. The device to return to is also handed out for the settings, so
// that the next start puts it back when a routing process died.
// The sound server is first asked when something needs it: at construction only where the
// recovery state holds work left to do (a capture sink the user wants, an output device to
// put back), else on start() or the first request.
class AudioService : public ObservableObject
{
    Q_OBJECT
public:
    // Each change of the recovery state is handed to store() at once, before the step it
    // guards (a routing process may die right after): stored is what the last run stored.
    using RecoveryStore = std::function<void(const AudioRecovery&)>;
    AudioService(AudioPlatform& audio, const AudioRecovery& stored, RecoveryStore store,
                 QObject* parent = nullptr);
    ~AudioService() override;

    static inline const QString aggregateDeviceName = QStringLiteral("Stayvane Audio");
    static inline const QString aggregateDeviceUID = QStringLiteral("org.stayvane.Stayvane.aggregate");
    static inline const QString captureSinkUID = QStringLiteral("stayvane_capture");
    static inline const QString captureSinkDescription = QStringLiteral("Stayvane Capture");
    // After the audio server went away it is asked again this often before giving up.
    static constexpr int serverCheckIntervalMs = 250;
    static constexpr int serverCheckAttempts = 40;
    void setServerCheckSchedule(int intervalMs, int attempts);

    // Makes the capture sink wanted again, looks for the capture sink, removes an aggregate
    // device a killed process left and puts its output device back: once, the first time
    // the server lists its devices.
    void start();

    // Looks for the capture sink: Stayvane's own first, else the first device in list
    // order whose name contains "BlackHole" (one set up by hand).
    void detectCaptureSink();
    void startRouting();
    void stopRouting();
    // Makes Stayvane's own capture sink and, once made, remembers that the user wants it.
    void createCaptureSink();
    // Removes Stayvane's own capture sink and forgets it; refused while routing.
    void removeCaptureSink();

    bool isDriverInstalled() const { return m_isDriverInstalled; }
    // The capture sink found is Stayvane's own.
    bool hasOwnCaptureSink() const { return m_hasOwnCaptureSink; }
    // The name of the capture sink found; empty while there is none.
    const QString& captureSinkName() const { return m_captureSinkName; }
    bool isRouting() const { return m_isRouting; }
    const std::optional<QString>& driverDeviceUID() const { return m_driverDeviceUID; }
    uint32_t originalOutputDeviceID() const { return m_originalOutputDeviceID; }
    uint32_t aggregateDeviceID() const { return m_aggregateDeviceID; }

    // The text of a device name buffer: the bytes before the first zero byte (all of them
    // when there is none, less a character cut in half at the end), invalid UTF-8 replaced
    // by U+FFFD.
    static QString deviceNameFromBytes(const QByteArray& bytes);
    static AggregateDeviceDescription aggregateDeviceDescription(const QString& outputDeviceUID,
                                                                 const QString& driverDeviceUID);

private:
    void setIsDriverInstalled(bool value);
    void setIsRouting(bool value);
    void setCaptureSink(bool isOwn, const QString& name);
    void storeRecovery(const AudioRecovery& recovery);
    // Makes the wanted capture sink again where the server lost it.
    void restoreCaptureSink(const std::vector<uint32_t>& devices);
    void removeLeftoverAggregateDevice();
    void recoverIfNeeded();
    void recoverOnceListed();
    void teardownAudio();
    std::optional<QString> getDeviceUID(uint32_t device);
    void setDefaultOutputDevice(uint32_t device);
    void handleServerEvent(AudioServerEvent event);
    void checkServer();
    void checkRouting(const std::vector<uint32_t>& devices);
    void endLostRouting(const std::vector<uint32_t>& devices, const QString& why);

    AudioPlatform& m_audio;
    bool m_isStarted = false;
    bool m_isDriverInstalled = false;
    bool m_isRouting = false;
    bool m_hasOwnCaptureSink = false;
    QString m_captureSinkName;
    std::optional<QString> m_driverDeviceUID;
    uint32_t m_originalOutputDeviceID = 0;
    uint32_t m_aggregateDeviceID = 0;
    AudioRecovery m_recovery;
    RecoveryStore m_storeRecovery;
    std::unique_ptr<QTimer> m_serverCheck;
    int m_serverCheckAttempts = serverCheckAttempts;
    int m_serverChecksLeft = 0;
};

} // namespace stayvane
