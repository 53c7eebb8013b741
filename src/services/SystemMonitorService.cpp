// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/SystemMonitorService.h"

#include "platform/log/Logger.h"

#include <QPointer>
#include <QTimer>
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

SystemMonitorService::SystemMonitorService(SysInfoPlatform& sysInfo, QObject* parent)
    : ObservableObject(parent), m_sysInfo(sysInfo)
{
    uint64_t physicalMemory = 0;
    if (m_sysInfo.physicalMemory(physicalMemory) == 0)
        m_memoryTotal = physicalMemory;
    refresh();

    m_refreshTimer = std::make_unique<QTimer>();
    m_refreshTimer->setTimerType(Qt::PreciseTimer);
    m_refreshTimer->setInterval(refreshIntervalMs);
    QPointer<SystemMonitorService> self(this);
    connect(m_refreshTimer.get(), &QTimer::timeout, [self] {
        if (self)
            self->refresh();
    });
    m_refreshTimer->start();
}

SystemMonitorService::~SystemMonitorService()
{
    if (m_refreshTimer) {
        m_refreshTimer->stop();
        m_refreshTimer.reset();
    }
}

void SystemMonitorService::refresh()
{
    double uptime = 0;
    if (m_sysInfo.systemUptime(uptime) == 0)
        publish(m_systemUptime, uptime);
    publish(m_connectedDisplays, m_sysInfo.screenCount());
    publish(m_thermalState, m_sysInfo.thermalState());
    refreshBatteryInfo();
    refreshCPUUsage();
    refreshMemoryUsage();
    refreshDiskUsage();
    refreshDiskIO();
}

void SystemMonitorService::refreshBatteryInfo()
{
    PowerSourceInfo info;
    if (m_sysInfo.firstPowerSource(info) != 0) {
        publish(m_batteryLevel, -1);
        publish(m_isCharging, false);
        return;
    }
    publish(m_batteryLevel, info.currentCapacity.value_or(-1));
    publish(m_isCharging, info.isOnACPower);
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
            publish(m_cpuUsage, busy / total * 100.0);
    }
    m_prevCPU = ticks;
    m_hasPrevCPU = true;
}

void SystemMonitorService::refreshMemoryUsage()
{
    uint64_t used = 0;
    if (m_sysInfo.memoryUsed(used) == 0)
        publish(m_memoryUsed, used);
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
    publish(m_diskTotal, total);
    publish(m_diskUsed, total >= free ? total - free : 0);
}

void SystemMonitorService::refreshDiskIO()
{
    uint64_t read = 0;
    uint64_t written = 0;
    if (m_sysInfo.diskIOTotals(read, written) != 0)
        return;
    if (m_hasPrevDisk) {
        publish(m_diskReadRate, progress(read, m_prevDiskRead) / rateIntervalSeconds);
        publish(m_diskWriteRate, progress(written, m_prevDiskWrite) / rateIntervalSeconds);
    }
    m_prevDiskRead = read;
    m_prevDiskWrite = written;
    m_hasPrevDisk = true;
}

} // namespace stayvane
