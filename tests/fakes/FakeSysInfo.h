// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sysinfo/SysInfoPlatform.h"

#include <QStringList>
#include <cerrno>

namespace stayvane::test {

// Figures and statuses set by the test; every query is recorded in calls.
class FakeSysInfo : public SysInfoPlatform
{
public:
    int systemUptime(double& seconds) override
    {
        calls << QStringLiteral("uptime");
        if (uptimeStatus == 0)
            seconds = uptime;
        return uptimeStatus;
    }
    int screenCount() override
    {
        calls << QStringLiteral("screens");
        return screens;
    }
    ThermalReading thermal() override
    {
        calls << QStringLiteral("thermal");
        return {thermalState, celsius};
    }
    int firstPowerSource(PowerSourceInfo& info) override
    {
        calls << QStringLiteral("power");
        if (powerStatus == 0)
            info = power;
        return powerStatus;
    }
    int cpuTicks(CpuTicks& ticks) override
    {
        calls << QStringLiteral("cpu");
        if (cpuStatus == 0)
            ticks = cpu;
        return cpuStatus;
    }
    int physicalMemory(uint64_t& bytes) override
    {
        calls << QStringLiteral("physical memory");
        if (memoryStatus == 0)
            bytes = memoryTotal;
        return memoryStatus;
    }
    int memoryUsed(uint64_t& bytes) override
    {
        calls << QStringLiteral("memory");
        if (memoryStatus == 0)
            bytes = memoryInUse;
        return memoryStatus;
    }
    int fileSystemSpace(uint64_t& totalBytes, uint64_t& freeBytes) override
    {
        calls << QStringLiteral("disk space");
        if (diskSpaceStatus == 0) {
            totalBytes = diskTotal;
            freeBytes = diskFree;
        }
        return diskSpaceStatus;
    }
    int diskIOTotals(uint64_t& bytesRead, uint64_t& bytesWritten) override
    {
        calls << QStringLiteral("disk io");
        if (diskIOStatus == 0) {
            bytesRead = diskRead;
            bytesWritten = diskWritten;
        }
        return diskIOStatus;
    }
    int networkIOTotals(uint64_t& bytesReceived, uint64_t& bytesSent) override
    {
        calls << QStringLiteral("net io");
        if (networkIOStatus == 0) {
            bytesReceived = networkReceived;
            bytesSent = networkSent;
        }
        return networkIOStatus;
    }

    double uptime = 1000.5;
    int uptimeStatus = 0;
    int screens = 1;
    ThermalState thermalState = ThermalState::nominal;
    std::optional<double> celsius;
    PowerSourceInfo power;
    int powerStatus = -ENOENT;
    CpuTicks cpu;
    int cpuStatus = 0;
    uint64_t memoryTotal = 16ull << 30;
    uint64_t memoryInUse = 4ull << 30;
    int memoryStatus = 0;
    uint64_t diskTotal = 500ull << 30;
    uint64_t diskFree = 200ull << 30;
    int diskSpaceStatus = 0;
    uint64_t diskRead = 0;
    uint64_t diskWritten = 0;
    int diskIOStatus = 0;
    uint64_t networkReceived = 0;
    uint64_t networkSent = 0;
    int networkIOStatus = 0;
    QStringList calls;
};

} // namespace stayvane::test
