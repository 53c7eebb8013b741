// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sysinfo/SysInfoPlatform.h"
#include "services/ObservableObject.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace stayvane {

class IntervalThread;

// Samples the machine and publishes the figures the monitor tab shows: once at creation,
// on demand, and every 3 seconds while somebody watches the figures (a visible monitor
// view). Those samples are taken on a thread of their own and published on the owner's
// thread, every sample assigning every figure anew, so observers hear of a change at each
// sample. Unwatched, nothing is sampled and nothing wakes. A first watcher gets a fresh
// sample at once; load and rates, which need two samples, come with the next one.
class SystemMonitorService : public ObservableObject
{
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 3'000;
    // Byte differences become rates by this many seconds, the sampling interval,
    // whatever time really passed.
    static constexpr uint64_t rateIntervalSeconds = 3;

    // The temperature alone changes slowly, and a guard against heat needs no finer steps.
    static constexpr int temperatureIntervalMs = 10'000;

    explicit SystemMonitorService(
        SysInfoPlatform& sysInfo, QObject* parent = nullptr,
        std::chrono::milliseconds samplingInterval = std::chrono::milliseconds(refreshIntervalMs),
        std::chrono::milliseconds temperatureInterval = std::chrono::milliseconds(temperatureIntervalMs));
    ~SystemMonitorService() override;

    // Takes a sample at once and publishes it, watched or not.
    void refresh();

    // Counted: every addWatcher() is matched by one removeWatcher().
    void addWatcher();
    void removeWatcher();
    bool isWatched() const { return m_watchers > 0; }
    // The same for the temperature alone (a guard against heat): while nobody watches every
    // figure, only the thermal zones are read, every temperatureInterval, and a reading that
    // differs from the last is published with sampled().
    void addTemperatureWatcher();
    void removeTemperatureWatcher();
    bool isTemperatureWatched() const { return m_watchers > 0 || m_temperatureWatchers > 0; }

    double systemUptime() const { return m_published.systemUptime; }
    int connectedDisplays() const { return m_connectedDisplays; }
    ThermalState thermalState() const { return m_published.thermalState; }
    // The hottest thermal zone in degrees Celsius; none where no zone can be read.
    std::optional<double> processorTemperature() const { return m_published.processorTemperature; }
    // Percent, -1 without a power source.
    int batteryLevel() const { return m_published.batteryLevel; }
    // On mains power, whether or not the battery is filling.
    bool isCharging() const { return m_published.isCharging; }
    // Percent (0 to 100) of processor time spent busy since the previous sample.
    double cpuUsage() const { return m_published.cpuUsage; }
    uint64_t memoryUsed() const { return m_published.memoryUsed; }
    uint64_t memoryTotal() const { return m_memoryTotal; }
    uint64_t diskUsed() const { return m_published.diskUsed; }
    uint64_t diskTotal() const { return m_published.diskTotal; }
    uint64_t diskReadRate() const { return m_published.diskReadRate; }
    uint64_t diskWriteRate() const { return m_published.diskWriteRate; }
    // Bytes per second over every network interface but the loopback.
    uint64_t networkReceiveRate() const { return m_published.networkReceiveRate; }
    uint64_t networkSendRate() const { return m_published.networkSendRate; }

    std::chrono::milliseconds samplingInterval() const { return m_samplingInterval; }
    // The sampling thread while the figures are watched, else null.
    IntervalThread* sampler() const { return m_sampler.get(); }
    // Samples the sampling thread has taken and posted so far.
    uint64_t ticks() const { return m_ticks.load(std::memory_order_acquire); }

Q_SIGNALS:
    // After a sample's figures were all stored.
    void sampled();

private:
    // Every figure but the screen count, which only the owner's thread may ask for.
    struct Figures
    {
        double systemUptime = 0;
        ThermalState thermalState = ThermalState::nominal;
        std::optional<double> processorTemperature;
        int batteryLevel = -1;
        bool isCharging = false;
        double cpuUsage = 0;
        uint64_t memoryUsed = 0;
        uint64_t diskUsed = 0;
        uint64_t diskTotal = 0;
        uint64_t diskReadRate = 0;
        uint64_t diskWriteRate = 0;
        uint64_t networkReceiveRate = 0;
        uint64_t networkSendRate = 0;
    };
    struct Sample
    {
        Figures figures;
        uint64_t number = 0;
    };

    // Runs the sampling steps into m_sampled; the caller holds m_samplingLock.
    Sample takeSample();
    // Forgets the counters that load and rates are measured from.
    void forgetPreviousCounters();
    void sampleOnThread();
    void publish(const Sample& sample);
    // Reads the temperature now and then every temperatureInterval, while it alone is watched.
    void watchTemperatureAlone();
    void sampleTemperatureOnThread();
    void publishTemperature(const ThermalReading& reading);
    void refreshBatteryInfo();
    void refreshCPUUsage();
    void refreshMemoryUsage();
    void refreshDiskUsage();
    void refreshDiskIO();
    void refreshNetworkIO();

    SysInfoPlatform& m_sysInfo;
    const std::chrono::milliseconds m_samplingInterval;
    const std::chrono::milliseconds m_temperatureInterval;

    // Owner's thread only.
    Figures m_published;
    int m_connectedDisplays = 0;
    uint64_t m_memoryTotal = 0;
    uint64_t m_publishedNumber = 0;
    int m_watchers = 0;
    int m_temperatureWatchers = 0;

    // Shared with the sampling thread.
    std::mutex m_samplingLock;
    Figures m_sampled;
    // Two byte counters that only grow, and the rates between two readings of them.
    struct CounterPair
    {
        uint64_t first = 0;
        uint64_t second = 0;
        bool isRead = false;
        // Stores the new reading; the rates are 0 until there is a previous one.
        void advance(uint64_t nowFirst, uint64_t nowSecond, uint64_t& firstRate, uint64_t& secondRate);
    };
    CpuTicks m_prevCPU;
    CounterPair m_diskBytes;
    CounterPair m_networkBytes;
    bool m_hasPrevCPU = false;
    uint64_t m_samplesTaken = 0;
    std::atomic<uint64_t> m_ticks{0};

    std::unique_ptr<IntervalThread> m_sampler;
};

} // namespace stayvane
