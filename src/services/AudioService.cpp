// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/AudioService.h"

#include "platform/log/Logger.h"
#include "platform/text/PrintableText.h"

#include <QTimer>
#include <algorithm>

namespace stayvane {
namespace {

// Finds a capture sink and routes sound through an aggregate device made of it and the current
// output device. startRouting() remembers that output in memory and in the settings before
// switching; stopRouting() or the destructor switches back and forgets it. Construction handles
// what an earlier process left behind, then listens for server events. A lost server starts a
// timer that asks again a limited number of times, while other events only check that the
// aggregate device still exists. If it does not, endLostRouting() ends the routing and keeps the
// settings entry unless the output is confirmed restored.
const QString driverNameMarker = QStringLiteral("BlackHole");

QString statusText(int status)
{
    return QString::number(static_cast<int32_t>(status));
}

// The length of a UTF-8 sequence from its first byte; 0 for a continuation byte.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    // Bytes from 0xF8 up start no valid sequence and count as one byte, so they are kept and later
    // decoded as U+FFFD.
    return (lead & 0xC0) == 0x80 ? 0 : 1;
}

// Drops a multi-byte character that the end of the buffer cut short.
QByteArray withoutCutCharacter(QByteArray bytes)
{
    // Looks back over at most four bytes, the longest sequence, for the last first byte. If the
    // buffer ends in 0xE2 0x82, 0xE2 asks for three bytes but only two are left, so both are
    // dropped; a complete character stays.
    for (qsizetype i = bytes.size() - 1; i >= 0 && i >= bytes.size() - 4; --i) {
        const int length = sequenceLength(static_cast<unsigned char>(bytes[i]));
        if (length == 0)
            continue;
        if (bytes.size() - i < length)
            bytes.truncate(i);
        break;
    }
    return bytes;
}

} // namespace

AudioService::AudioService(AudioPlatform& audio, const AudioRecovery& stored, RecoveryStore store,
                           QObject* parent)
    : ObservableObject(parent), m_audio(audio), m_recovery(stored), m_storeRecovery(std::move(store))
{
    m_serverCheck = std::make_unique<QTimer>();
    m_serverCheck->setSingleShot(true);
    m_serverCheck->setInterval(serverCheckIntervalMs);
    connect(m_serverCheck.get(), &QTimer::timeout, this, &AudioService::checkServer);
    m_audio.setServerEventHandler([this](AudioServerEvent event) { handleServerEvent(event); });
    // Work left by an earlier process cannot wait for the panel.
    if (m_recovery.captureSinkWanted || m_recovery.originalOutputDevice)
        start();
}

void AudioService::start()
{
    if (m_isStarted)
        return;
    // Until the server answers there is nothing to look at or put back, and the next need
    // asks again; one that does not answer would keep each step below waiting as long.
    std::vector<uint32_t> devices;
    if (m_audio.deviceList(devices) != 0)
        return;
    m_isStarted = true;
    restoreCaptureSink(devices);
    detectCaptureSink();
    // A process killed while routing leaves its aggregate device behind; it goes before
    // the output device is put back, so audio never stays on a device nobody owns.
    removeLeftoverAggregateDevice();
    recoverIfNeeded();
}

AudioService::~AudioService()
{
    // The handler holds a pointer to this object, so it is removed before the teardown and before
    // the members go away.
    m_audio.setServerEventHandler(nullptr);
    // Only a routing in place has anything to undo; after a failed start the remembered
    // output device may no longer be the user's choice.
    if (m_aggregateDeviceID != 0)
        teardownAudio();
}

void AudioService::setIsDriverInstalled(bool value)
{
    publish(m_isDriverInstalled, value);
}

void AudioService::setIsRouting(bool value)
{
    publish(m_isRouting, value);
}

QString AudioService::deviceNameFromBytes(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        return QString::fromUtf8(bytes.left(end));
    // Without a zero byte the name may fill the whole buffer, and then its end can fall inside a
    // character.
    return QString::fromUtf8(withoutCutCharacter(bytes.left(AudioPlatform::deviceNameCapacity)));
}

AggregateDeviceDescription AudioService::aggregateDeviceDescription(const QString& outputDeviceUID,
                                                                    const QString& driverDeviceUID)
{
    AggregateDeviceDescription description;
    description.name = aggregateDeviceName;
    // A fixed UID, so that a later process can find and remove the device by it in
    // removeLeftoverAggregateDevice().
    description.uid = aggregateDeviceUID;
    description.isPrivate = true;
    description.subDeviceUIDs = {outputDeviceUID, driverDeviceUID};
    description.masterSubDeviceUID = outputDeviceUID;
    return description;
}

void AudioService::detectCaptureSink()
{
    if (!m_isStarted)
        return start();
    std::vector<uint32_t> devices;
    if (m_audio.deviceList(devices) != 0) {
        setIsDriverInstalled(false);
        setCaptureSink(false, QString());
        return;
    }
    const uint32_t own = audioDeviceIdentifier(captureSinkUID.toStdString());
    std::vector<uint32_t> candidates = devices;
    if (const auto found = std::find(candidates.begin(), candidates.end(), own); found != candidates.end())
        std::rotate(candidates.begin(), found, found + 1);
    for (const uint32_t device : candidates) {
        QByteArray nameBytes;
        if (m_audio.deviceName(device, nameBytes) != 0)
            continue;
        // The sound server's device names are anybody's: shown in the panel and logged.
        const QString name = printableText(deviceNameFromBytes(nameBytes), longestName);
        const std::optional<QString> uid = device == own ? getDeviceUID(device) : std::nullopt;
        const bool isOwn = uid == captureSinkUID;
        if (!isOwn && !name.contains(driverNameMarker, Qt::CaseSensitive))
            continue;
        m_driverDeviceUID = isOwn ? uid : getDeviceUID(device);
        setIsDriverInstalled(true);
        setCaptureSink(isOwn, name);
        Logger::shared().info(QStringLiteral("Capture sink detected: ") + name + QStringLiteral(", UID=") +
                              m_driverDeviceUID.value_or(QStringLiteral("nil")));
        return;
    }
    setIsDriverInstalled(false);
    setCaptureSink(false, QString());
    m_driverDeviceUID.reset();
}

// Part of a detection's result: stored right after the announcement of setIsDriverInstalled(),
// so a detection announces one change.
void AudioService::setCaptureSink(bool isOwn, const QString& name)
{
    m_hasOwnCaptureSink = isOwn;
    m_captureSinkName = name;
}

void AudioService::storeRecovery(const AudioRecovery& recovery)
{
    if (recovery == m_recovery)
        return;
    m_recovery = recovery;
    m_storeRecovery(recovery);
}

void AudioService::createCaptureSink()
{
    start();
    uint32_t device = 0;
    if (const int status = m_audio.createCaptureSink(captureSinkUID, captureSinkDescription, device);
        status != 0) {
        Logger::shared().error(QStringLiteral("Failed to create capture sink: ") + statusText(status));
    } else {
        storeRecovery({m_recovery.originalOutputDevice, true});
        Logger::shared().info(QStringLiteral("Capture sink created: ") + captureSinkDescription);
    }
    detectCaptureSink();
}

void AudioService::removeCaptureSink()
{
    start();
    if (m_isRouting) {
        Logger::shared().error(QStringLiteral("Cannot remove the capture sink while routing"));
        return;
    }
    storeRecovery({m_recovery.originalOutputDevice, false});
    if (const int status = m_audio.destroyCaptureSink(captureSinkUID); status != 0)
        Logger::shared().error(QStringLiteral("Failed to remove capture sink: ") + statusText(status));
    else
        Logger::shared().info(QStringLiteral("Capture sink removed"));
    detectCaptureSink();
}

// A sound-server restart forgets every sink loaded at run time, ours among them.
void AudioService::restoreCaptureSink(const std::vector<uint32_t>& devices)
{
    if (!m_recovery.captureSinkWanted)
        return;
    const uint32_t own = audioDeviceIdentifier(captureSinkUID.toStdString());
    if (std::find(devices.begin(), devices.end(), own) != devices.end())
        return;
    uint32_t device = 0;
    if (const int status = m_audio.createCaptureSink(captureSinkUID, captureSinkDescription, device);
        status != 0)
        Logger::shared().error(QStringLiteral("Failed to create capture sink again: ") + statusText(status));
    else
        Logger::shared().info(QStringLiteral("Capture sink created again: ") + captureSinkDescription);
}

void AudioService::startRouting()
{
    start();
    if (!m_isDriverInstalled || !m_driverDeviceUID) {
        Logger::shared().error(QStringLiteral("Cannot start routing: no capture sink"));
        return;
    }
    if (m_isRouting)
        return;

    uint32_t output = 0;
    if (m_audio.defaultOutputDevice(output) != 0)
        output = 0;
    m_originalOutputDeviceID = output;
    if (m_originalOutputDeviceID == 0) {
        Logger::shared().error(QStringLiteral("Cannot get default output device"));
        return;
    }
    const std::optional<QString> outputUID = getDeviceUID(m_originalOutputDeviceID);
    if (!outputUID) {
        Logger::shared().error(QStringLiteral("Cannot get UID for default output device"));
        return;
    }

    storeRecovery({m_originalOutputDeviceID, m_recovery.captureSinkWanted});
    uint32_t aggregate = 0;
    const int status =
        m_audio.createAggregateDevice(aggregateDeviceDescription(*outputUID, *m_driverDeviceUID), aggregate);
    if (status != 0) {
        Logger::shared().error(QStringLiteral("Failed to create aggregate device: ") + statusText(status));
        storeRecovery({0, m_recovery.captureSinkWanted});
        return;
    }
    m_aggregateDeviceID = aggregate;
    setDefaultOutputDevice(m_aggregateDeviceID);
    setIsRouting(true);
    Logger::shared().info(QStringLiteral("Audio routing started: aggregate device ") +
                          QString::number(m_aggregateDeviceID));
}

void AudioService::stopRouting()
{
    if (!m_isRouting)
        return;
    teardownAudio();
    setIsRouting(false);
    Logger::shared().info(QStringLiteral("Audio routing stopped"));
    detectCaptureSink();
}

// The output goes back before the aggregate device disappears: the audio server would
// otherwise pick some other device in the meantime.
void AudioService::teardownAudio()
{
    if (m_originalOutputDeviceID != 0)
        setDefaultOutputDevice(m_originalOutputDeviceID);
    if (m_aggregateDeviceID != 0) {
        if (const int status = m_audio.destroyAggregateDevice(m_aggregateDeviceID); status != 0)
            Logger::shared().error(QStringLiteral("Failed to destroy aggregate device: ") +
                                   statusText(status));
        m_aggregateDeviceID = 0;
    }
    m_originalOutputDeviceID = 0;
    storeRecovery({0, m_recovery.captureSinkWanted});
}

void AudioService::removeLeftoverAggregateDevice()
{
    bool removed = false;
    // Success alone does not mean that something was there to remove; the flag tells the two
    // apart.
    if (m_audio.destroyLeftoverAggregateDevice(aggregateDeviceUID, removed) == 0 && removed)
        Logger::shared().info(QStringLiteral("Removed leftover aggregate device ") + aggregateDeviceUID);
}

void AudioService::recoverIfNeeded()
{
    const uint32_t device = m_recovery.originalOutputDevice;
    if (device == 0)
        return;
    Logger::shared().info(QStringLiteral("Recovering audio state: restoring original device ") +
                          QString::number(device));
    setDefaultOutputDevice(device);
    storeRecovery({0, m_recovery.captureSinkWanted});
}

void AudioService::setServerCheckSchedule(int intervalMs, int attempts)
{
    // The number of attempts takes effect at the next server loss; checks already counting down
    // keep their remaining count.
    m_serverCheck->setInterval(intervalMs);
    m_serverCheckAttempts = attempts;
}

void AudioService::handleServerEvent(AudioServerEvent event)
{
    if (event == AudioServerEvent::serverLost) {
        // A restarted server needs a moment before it answers.
        m_serverChecksLeft = m_serverCheckAttempts;
        m_serverCheck->start();
        return;
    }
    if (m_serverCheck->isActive())
        return;
    if (!m_isRouting) {
        recoverOnceListed();
        // A capture sink made on a restarted server can be listed only after the detection.
        if (event == AudioServerEvent::deviceAdded && !m_isDriverInstalled)
            detectCaptureSink();
        return;
    }
    if (event == AudioServerEvent::deviceAdded)
        return;
    std::vector<uint32_t> devices;
    if (m_audio.deviceList(devices) == 0)
        checkRouting(devices);
}

// A routing lost with its server kept the user's device for recovery when the new server did
// not list it yet; it goes back as soon as the server lists it.
void AudioService::recoverOnceListed()
{
    const uint32_t device = m_recovery.originalOutputDevice;
    if (device == 0)
        return;
    std::vector<uint32_t> devices;
    if (m_audio.deviceList(devices) == 0 &&
        std::find(devices.begin(), devices.end(), device) != devices.end())
        recoverIfNeeded();
}

void AudioService::checkServer()
{
    std::vector<uint32_t> devices;
    if (m_audio.deviceList(devices) != 0) {
        if (--m_serverChecksLeft > 0) {
            m_serverCheck->start();
            return;
        }
        m_driverDeviceUID.reset();
        setIsDriverInstalled(false);
        setCaptureSink(false, QString());
        if (m_isRouting)
            endLostRouting({}, QStringLiteral("the audio server is gone"));
        else
            Logger::shared().error(QStringLiteral("Audio server is gone"));
        return;
    }
    restoreCaptureSink(devices);
    if (!m_isRouting) {
        Logger::shared().info(QStringLiteral("Audio server reconnected"));
        detectCaptureSink();
        return;
    }
    checkRouting(devices);
    if (m_isRouting)
        Logger::shared().info(QStringLiteral("Audio server reconnected; routing continues"));
}

void AudioService::checkRouting(const std::vector<uint32_t>& devices)
{
    if (std::find(devices.begin(), devices.end(), m_aggregateDeviceID) != devices.end())
        return;
    endLostRouting(devices, QStringLiteral("the aggregate device is gone"));
}

// The aggregate device is gone with everything the server held. The user's output device
// goes back as the default where the server has it; until it is the default again the
// recovery key stays, so that the next start still puts it back.
void AudioService::endLostRouting(const std::vector<uint32_t>& devices, const QString& why)
{
    const uint32_t original = m_originalOutputDeviceID;
    m_aggregateDeviceID = 0;
    m_originalOutputDeviceID = 0;
    bool restored = false;
    if (original != 0 && std::find(devices.begin(), devices.end(), original) != devices.end()) {
        uint32_t current = 0;
        if (m_audio.defaultOutputDevice(current) != 0 || current != original)
            setDefaultOutputDevice(original);
        restored = m_audio.defaultOutputDevice(current) == 0 && current == original;
    }
    if (restored)
        storeRecovery({0, m_recovery.captureSinkWanted});
    setIsRouting(false);
    if (restored)
        Logger::shared().info(QStringLiteral("Audio routing ended: %1; output device %2 is the default again")
                                  .arg(why)
                                  .arg(original));
    else
        Logger::shared().error(
            QStringLiteral("Audio routing ended: %1; output device %2 not restored, kept for recovery")
                .arg(why)
                .arg(original));
    if (!devices.empty())
        detectCaptureSink();
}

std::optional<QString> AudioService::getDeviceUID(uint32_t device)
{
    std::optional<QString> uid;
    // Empty both when the query fails and when it succeeds without a UID; callers treat the two
    // alike.
    if (m_audio.deviceUID(device, uid) != 0)
        return std::nullopt;
    return uid;
}

void AudioService::setDefaultOutputDevice(uint32_t device)
{
    if (const int status = m_audio.setDefaultOutputDevice(device); status != 0)
        Logger::shared().error(QStringLiteral("Failed to set default output device: ") + statusText(status));
}

} // namespace stayvane
