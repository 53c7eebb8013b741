// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio/AudioPlatform.h"

#include <memory>

class QObject;

namespace stayvane {

class PulseConnection;

// The audio layer on a PulseAudio server (also served by PipeWire's pipewire-pulse).
// Devices are sinks: the name is the sink's description, the UID its sink name, the
// identifier the hash of the sink name. An aggregate device is a module-combine-sink
// whose sink_name is the aggregate's UID; a capture sink is a module-null-sink whose
// sink_name is its UID.
//
// Calls block the caller for at most timeoutMs each. The connection (and libpulse's thread)
// is made on the first call and made again on the next call after the server went away; the server is never
// started on our behalf. While connected, the end of the connection and the removal of a
// sink are reported as server events.
class PulseAudio : public AudioPlatform
{
public:
    // An empty server address means libpulse's default ($PULSE_SERVER, client.conf, the
    // user's runtime directory).
    explicit PulseAudio(const QString& serverAddress = {}, int timeoutMs = 1000);
    ~PulseAudio() override;
    PulseAudio(const PulseAudio&) = delete;
    PulseAudio& operator=(const PulseAudio&) = delete;

    int deviceList(std::vector<uint32_t>& devices) override;
    int deviceName(uint32_t device, QByteArray& name) override;
    int deviceUID(uint32_t device, std::optional<QString>& uid) override;
    int defaultOutputDevice(uint32_t& device) override;
    int setDefaultOutputDevice(uint32_t device) override;
    int createAggregateDevice(const AggregateDeviceDescription& description, uint32_t& device) override;
    int destroyAggregateDevice(uint32_t device) override;
    int destroyLeftoverAggregateDevice(const QString& uid, bool& removed) override;
    int createCaptureSink(const QString& uid, const QString& description, uint32_t& device) override;
    int destroyCaptureSink(const QString& uid) override;
    void setServerEventHandler(std::function<void(AudioServerEvent)> handler) override;

private:
    PulseConnection& connection();

    // Receives the events posted from libpulse's thread; declared first, destroyed last.
    std::unique_ptr<QObject> m_mainThread;
    QByteArray m_serverAddress;
    int m_timeoutMs;
    std::function<void(AudioServerEvent)> m_eventHandler;
    std::unique_ptr<PulseConnection> m_connection;
};

} // namespace stayvane
