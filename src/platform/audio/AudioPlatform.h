// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace stayvane {

// What an aggregate output device is made of: every sub-device plays the same audio.
struct AggregateDeviceDescription
{
    QString name;
    QString uid;
    // Private to this process: a leftover from a process that died is removed at start.
    bool isPrivate = true;
    // Device UIDs, the clock source first.
    QStringList subDeviceUIDs;
    QString masterSubDeviceUID;
};

// What the audio layer reports by itself, on the main thread.
enum class AudioServerEvent
{
    serverLost,    // the connection to the audio server ended: it stopped or restarted
    deviceRemoved, // an output device disappeared
    deviceAdded,   // an output device appeared
};

// The audio hardware layer: output devices, the default output, aggregate devices and
// capture sinks.
// Statuses are 0 or negative errno-style codes. A device identifier is non-zero and stays
// the same for the same device across audio-server restarts; 0 means "none".
// Every call is bounded: an absent or hung audio server gives a failure status quickly.
class AudioPlatform
{
public:
    virtual ~AudioPlatform() = default;

    // Room for a device name, in bytes; longer names arrive cut and without a terminator.
    static constexpr int deviceNameCapacity = 256;

    // The identifiers of all output devices, in the audio server's order.
    virtual int deviceList(std::vector<uint32_t>& devices) = 0;
    // The device's name as UTF-8 bytes: at most deviceNameCapacity bytes, zero-terminated
    // unless it fills them all.
    virtual int deviceName(uint32_t device, QByteArray& name) = 0;
    // The device's persistent identifier; on success uid may still be empty (none).
    virtual int deviceUID(uint32_t device, std::optional<QString>& uid) = 0;
    virtual int defaultOutputDevice(uint32_t& device) = 0;
    virtual int setDefaultOutputDevice(uint32_t device) = 0;
    // On success writes the new device's identifier into device.
    virtual int createAggregateDevice(const AggregateDeviceDescription& description, uint32_t& device) = 0;
    virtual int destroyAggregateDevice(uint32_t device) = 0;
    // Destroys an aggregate device with this UID left behind by a process that died.
    // Returns 0 and sets removed when one was found and destroyed.
    virtual int destroyLeftoverAggregateDevice(const QString& uid, bool& removed) = 0;
    // A sink that plays nowhere, whose monitor capture applications record; uid is its
    // persistent identifier. On success writes the new device's identifier into device.
    virtual int createCaptureSink(const QString& uid, const QString& description, uint32_t& device) = 0;
    // Removes every capture sink with this UID (also one made by an earlier process);
    // -ENOENT when there is none.
    virtual int destroyCaptureSink(const QString& uid) = 0;
    // Events are reported while a connection to the server exists, which any call makes.
    virtual void setServerEventHandler(std::function<void(AudioServerEvent)> handler) = 0;
};

// The device identifier of a device UID: the 32-bit FNV-1a hash of its UTF-8 bytes, with
// 0 (reserved for "none") mapped to 1.
constexpr uint32_t audioDeviceIdentifier(std::string_view uid)
{
    uint32_t hash = 2166136261u;
    for (const char c : uid) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

} // namespace stayvane
