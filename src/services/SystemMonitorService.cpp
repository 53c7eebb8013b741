// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/SystemMonitorService.h"

#include "platform/log/Logger.h"
#include "platform/timer/IntervalThread.h"

#include <cstring>

namespace stayvane {
namespace {

// Counters only grow; one that went backwards (reset, wrapped or rewritten) counts as
// no progress rather than as a huge one.
uint64_t progress(uint64_t current, uint64_t previous)
{
    return current >= previous ? current - previous : 0;
}

} // namespace

SystemMonitorService::SystemMonitorService(SysInfoPlatform& sysInfo, QObject* parent,
                                           std::chrono::milliseconds samplingInterval,
                                           std::chrono::milliseconds temperatureInterval)
    : ObservableObject(parent), m_sysInfo(sysInfo), m_samplingInterval(samplingInterval),
      m_temperatureInterval(temperatureInterval)
{
    uint64_t physicalMemory = 0;
    if (m_sysInfo.physicalMemory(physicalMemory) == 0)
        m_memoryTotal = physicalMemory;
    refresh();
}

// The sampling thread stops before anything it uses goes; samples it posted and that
// were not delivered yet go with the object.
SystemMonitorService::~SystemMonitorService()
{
    m_sampler.reset();
}

void SystemMonitorService::refresh()
{
    Sample sample;
    {
        std::lock_guard lock(m_samplingLock);
        sample = takeSample();
    }
    publish(sample);
}

void SystemMonitorService::addWatcher()
{
    if (m_watchers++ > 0)
        return;
    // Counters from before the pause would spread its whole length over one interval.
    {
        std::lock_guard lock(m_samplingLock);
        forgetPreviousCounters();
    }
    refresh();
    m_sampler = std::make_unique<IntervalThread>(m_samplingInterval, [this] { sampleOnThread(); });
}

void SystemMonitorService::removeWatcher()
{
    if (m_watchers > 0 && --m_watchers == 0) {
        m_sampler.reset();
        if (m_temperatureWatchers > 0)
            watchTemperatureAlone();
    }
}

void SystemMonitorService::addTemperatureWatcher()
{
    if (m_temperatureWatchers++ == 0 && m_watchers == 0)
        watchTemperatureAlone();
}

void SystemMonitorService::removeTemperatureWatcher()
{
    if (m_temperatureWatchers > 0 && --m_temperatureWatchers == 0 && m_watchers == 0)
        m_sampler.reset();
}

void SystemMonitorService::watchTemperatureAlone()
{
    ThermalReading reading;
    {
        std::lock_guard lock(m_samplingLock);
        reading = m_sysInfo.thermal();
    }
    publishTemperature(reading);
    m_sampler =
        std::make_unique<IntervalThread>(m_temperatureInterval, [this] { sampleTemperatureOnThread(); });
}

void SystemMonitorService::sampleTemperatureOnThread()
{
    ThermalReading reading;
    {
        std::lock_guard lock(m_samplingLock);
        reading = m_sysInfo.thermal();
    }
    QMetaObject::invokeMethod(
        this, [this, reading] { publishTemperature(reading); }, Qt::QueuedConnection);
    m_ticks.fetch_add(1, std::memory_order_release);
}

// A reading posted before a watcher of every figure came is older than that one's sample.
// Unlike a full sample, a reading is announced only when it differs: most find the same.
void SystemMonitorService::publishTemperature(const ThermalReading& reading)
{
    if (m_watchers > 0 || (reading.state == m_published.thermalState &&
                           reading.hottestCelsius == m_published.processorTemperature))
        return;
    ObservableObject::publish(m_published.thermalState, reading.state);
    ObservableObject::publish(m_published.processorTemperature, reading.hottestCelsius);
    Q_EMIT sampled();
}

void SystemMonitorService::forgetPreviousCounters()
{
    m_hasPrevCPU = false;
    m_diskBytes.isRead = false;
    m_networkBytes.isRead = false;
    m_sampled.cpuUsage = 0;
    m_sampled.diskReadRate = 0;
    m_sampled.diskWriteRate = 0;
    m_sampled.networkReceiveRate = 0;
    m_sampled.networkSendRate = 0;
}

void SystemMonitorService::sampleOnThread()
{
    Sample sample;
    {
        std::lock_guard lock(m_samplingLock);
        sample = takeSample();
    }
    QMetaObject::invokeMethod(
        this, [this, sample] { publish(sample); }, Qt::QueuedConnection);
    // Counted after the post, so that whoever sees the count and then lets the event
    // loop run has seen the sample delivered.
    m_ticks.fetch_add(1, std::memory_order_release);
}

SystemMonitorService::Sample SystemMonitorService::takeSample()
{
    double uptime = 0;
    if (m_sysInfo.systemUptime(uptime) == 0)
        m_sampled.systemUptime = uptime;
    const ThermalReading thermal = m_sysInfo.thermal();
    m_sampled.thermalState = thermal.state;
    m_sampled.processorTemperature = thermal.hottestCelsius;
    refreshBatteryInfo();
    refreshCPUUsage();
    refreshMemoryUsage();
    refreshDiskUsage();
    refreshDiskIO();
    refreshNetworkIO();
    return {m_sampled, ++m_samplesTaken};
}

// A sample older than the one shown (a tick that raced a refresh on demand) is dropped.
// The screens are counted here, on the owner's thread, but still one query at a time.
void SystemMonitorService::publish(const Sample& sample)
{
    if (sample.number < m_publishedNumber)
        return;
    m_publishedNumber = sample.number;
    int screens = 0;
    {
        std::lock_guard lock(m_samplingLock);
        screens = m_sysInfo.screenCount();
    }
    const Figures& figures = sample.figures;
    ObservableObject::publish(m_published.systemUptime, figures.systemUptime);
    ObservableObject::publish(m_connectedDisplays, screens);
    ObservableObject::publish(m_published.thermalState, figures.thermalState);
    ObservableObject::publish(m_published.processorTemperature, figures.processorTemperature);
    ObservableObject::publish(m_published.batteryLevel, figures.batteryLevel);
    ObservableObject::publish(m_published.isCharging, figures.isCharging);
    ObservableObject::publish(m_published.cpuUsage, figures.cpuUsage);
    ObservableObject::publish(m_published.memoryUsed, figures.memoryUsed);
    ObservableObject::publish(m_published.diskTotal, figures.diskTotal);
    ObservableObject::publish(m_published.diskUsed, figures.diskUsed);
    ObservableObject::publish(m_published.diskReadRate, figures.diskReadRate);
    ObservableObject::publish(m_published.diskWriteRate, figures.diskWriteRate);
    ObservableObject::publish(m_published.networkReceiveRate, figures.networkReceiveRate);
    ObservableObject::publish(m_published.networkSendRate, figures.networkSendRate);
    Q_EMIT sampled();
}

void SystemMonitorService::refreshBatteryInfo()
{
    PowerSourceInfo info;
    if (m_sysInfo.firstPowerSource(info) != 0) {
        m_sampled.batteryLevel = -1;
        m_sampled.isCharging = false;
        return;
    }
    m_sampled.batteryLevel = info.currentCapacity.value_or(-1);
    m_sampled.isCharging = info.isOnACPower;
}

void SystemMonitorService::refreshCPUUsage()
{
    CpuTicks ticks;
    if (m_sysInfo.cpuTicks(ticks) != 0)
        return;
    if (m_hasPrevCPU) {
        // Summed as doubles: differences of garbage counters may be as large as 2^64.
        const double busy = double(progress(ticks.user, m_prevCPU.user)) +
                            double(progress(ticks.system, m_prevCPU.system)) +
                            double(progress(ticks.nice, m_prevCPU.nice));
        const double total = busy + double(progress(ticks.idle, m_prevCPU.idle));
        if (total > 0)
            m_sampled.cpuUsage = busy / total * 100.0;
    }
    m_prevCPU = ticks;
    m_hasPrevCPU = true;
}

void SystemMonitorService::refreshMemoryUsage()
{
    uint64_t used = 0;
    if (m_sysInfo.memoryUsed(used) == 0)
        m_sampled.memoryUsed = used;
}

void SystemMonitorService::refreshDiskUsage()
{
    uint64_t total = 0;
    uint64_t free = 0;
    if (const int status = m_sysInfo.fileSystemSpace(total, free); status != 0) {
        Logger::shared().debug(QStringLiteral("Failed to get disk info: ") +
                               QString::fromLocal8Bit(std::strerror(-status)));
        return;
    }
    m_sampled.diskTotal = total;
    m_sampled.diskUsed = total >= free ? total - free : 0;
}

void SystemMonitorService::CounterPair::advance(uint64_t nowFirst, uint64_t nowSecond, uint64_t& firstRate,
                                                uint64_t& secondRate)
{
    if (isRead) {
        firstRate = progress(nowFirst, first) / rateIntervalSeconds;
        secondRate = progress(nowSecond, second) / rateIntervalSeconds;
    }
    first = nowFirst;
    second = nowSecond;
    isRead = true;
}

void SystemMonitorService::refreshDiskIO()
{
    uint64_t read = 0;
    uint64_t written = 0;
    if (m_sysInfo.diskIOTotals(read, written) == 0)
        m_diskBytes.advance(read, written, m_sampled.diskReadRate, m_sampled.diskWriteRate);
}

void SystemMonitorService::refreshNetworkIO()
{
    uint64_t received = 0;
    uint64_t sent = 0;
    if (m_sysInfo.networkIOTotals(received, sent) == 0)
        m_networkBytes.advance(received, sent, m_sampled.networkReceiveRate, m_sampled.networkSendRate);
}

} // namespace stayvane
