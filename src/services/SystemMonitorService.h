// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sysinfo/SysInfoPlatform.h"
#include "services/ObservableObject.h"

#include <cstdint>
#include <memory>

class QTimer;

namespace stayvane {

// Samples the machine every 3 seconds (and on demand) and publishes the figures the
// monitor tab shows. Every sample assigns every figure anew, so observers hear of a
// change at each sample.
class SystemMonitorService : public ObservableObject
{
    Q_OBJECT
public:
    explicit SystemMonitorService(SysInfoPlatform& sysInfo, QObject* parent = nullptr);
    ~SystemMonitorService() override;

    static constexpr int refreshIntervalMs = 3'000;
    // Byte differences become rates by this many seconds, the sampling interval,
    // whatever time really passed.
    static constexpr uint64_t rateIntervalSeconds = 3;

    void refresh();

    double systemUptime() const { return m_systemUptime; }
    int connectedDisplays() const { return m_connectedDisplays; }
    ThermalState thermalState() const { return m_thermalState; }
    // Percent, -1 without a power source.
    int batteryLevel() const { return m_batteryLevel; }
    // On mains power, whether or not the battery is filling.
    bool isCharging() const { return m_isCharging; }
    // Percent (0 to 100) of processor time spent busy since the previous sample.
    double cpuUsage() const { return m_cpuUsage; }
    uint64_t memoryUsed() const { return m_memoryUsed; }
    uint64_t memoryTotal() const { return m_memoryTotal; }
    uint64_t diskUsed() const { return m_diskUsed; }
    uint64_t diskTotal() const { return m_diskTotal; }
    uint64_t diskReadRate() const { return m_diskReadRate; }
    uint64_t diskWriteRate() const { return m_diskWriteRate; }

    const QTimer* refreshTimer() const { return m_refreshTimer.get(); }

private:
    void refreshBatteryInfo();
    void refreshCPUUsage();
    void refreshMemoryUsage();
    void refreshDiskUsage();
    void refreshDiskIO();

    SysInfoPlatform& m_sysInfo;

    double m_systemUptime = 0;
    int m_connectedDisplays = 0;
    ThermalState m_thermalState = ThermalState::nominal;
    int m_batteryLevel = -1;
    bool m_isCharging = false;
    double m_cpuUsage = 0;
    uint64_t m_memoryUsed = 0;
    uint64_t m_memoryTotal = 0;
    uint64_t m_diskUsed = 0;
    uint64_t m_diskTotal = 0;
    uint64_t m_diskReadRate = 0;
    uint64_t m_diskWriteRate = 0;

    std::unique_ptr<QTimer> m_refreshTimer;
    CpuTicks m_prevCPU;
    uint64_t m_prevDiskRead = 0;
    uint64_t m_prevDiskWrite = 0;
    bool m_hasPrevCPU = false;
    bool m_hasPrevDisk = false;
};

} // namespace stayvane
