// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio/AudioPlatform.h"
#include "services/ObservableObject.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QTimer;

namespace stayvane {

class SettingsStore;

// Routes system audio through an aggregate output device made of the current output
// device and the BlackHole virtual driver, so that capture applications hear what the
// user hears. The device to return to is also kept in the settings, so that the next
// start puts it back when a routing process died.
class AudioService : public ObservableObject
{
    Q_OBJECT
public:
    AudioService(AudioPlatform& audio, SettingsStore& defaults, QObject* parent = nullptr);
    ~AudioService() override;

    static inline const QString originalOutputDeviceKey = QStringLiteral("audioOriginalOutputDeviceID");
    static inline const QString aggregateDeviceName = QStringLiteral("Stayvane Audio");
    static inline const QString aggregateDeviceUID = QStringLiteral("org.stayvane.Stayvane.aggregate");
    // After the audio server went away it is asked again this often before giving up.
    static constexpr int serverCheckIntervalMs = 250;
    static constexpr int serverCheckAttempts = 40;
    void setServerCheckSchedule(int intervalMs, int attempts);

    // Looks for a device whose name contains "BlackHole"; the first one in list order wins.
    void detectBlackHoleDriver();
    void startRouting();
    void stopRouting();

    bool isDriverInstalled() const { return m_isDriverInstalled; }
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
    void removeLeftoverAggregateDevice();
    void recoverIfNeeded();
    uint32_t storedOriginalOutputDeviceID();
    void teardownAudio();
    std::optional<QString> getDeviceUID(uint32_t device);
    void setDefaultOutputDevice(uint32_t device);
    void handleServerEvent(AudioServerEvent event);
    void checkServer();
    void checkRouting(const std::vector<uint32_t>& devices);
    void endLostRouting(const std::vector<uint32_t>& devices, const QString& why);

    AudioPlatform& m_audio;
    bool m_isDriverInstalled = false;
    bool m_isRouting = false;
    std::optional<QString> m_driverDeviceUID;
    uint32_t m_originalOutputDeviceID = 0;
    uint32_t m_aggregateDeviceID = 0;
    SettingsStore& m_defaults;
    std::unique_ptr<QTimer> m_serverCheck;
    int m_serverCheckAttempts = serverCheckAttempts;
    int m_serverChecksLeft = 0;
};

} // namespace stayvane
