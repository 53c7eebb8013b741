// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

namespace stayvane {

// How hot the machine runs, in rising order of urgency.
enum class ThermalState
{
    nominal = 0,
    fair = 1,
    serious = 2,
    critical = 3
};

// How hot the machine runs: the state, and the hottest thermal zone in degrees Celsius (none
// where no zone can be read). The hottest zone is the processor's on every laptop that runs
// hot enough to matter.
struct ThermalReading
{
    ThermalState state = ThermalState::nominal;
    std::optional<double> hottestCelsius;
};

// Processor time since boot summed over all processors, in clock ticks.
struct CpuTicks
{
    uint64_t user = 0;
    uint64_t system = 0;
    uint64_t idle = 0;
    uint64_t nice = 0;
};

// What the first power source of the machine reports.
struct PowerSourceInfo
{
    // Charge in percent, when it reads as a whole number.
    std::optional<int> currentCapacity;
    // The machine runs on mains power (whether or not the battery is filling).
    bool isOnACPower = false;
};

// Figures about the machine for the system monitor. Operations with a status return 0 on
// success and a negative errno-style code on failure, leaving their outputs untouched.
class SysInfoPlatform
{
public:
    virtual ~SysInfoPlatform() = default;

    // Seconds since the system started.
    virtual int systemUptime(double& seconds) = 0;
    // Screens known to the window system.
    virtual int screenCount() = 0;
    virtual ThermalReading thermal() = 0;
    // -ENOENT when the machine has no power source (no battery).
    virtual int firstPowerSource(PowerSourceInfo& info) = 0;
    virtual int cpuTicks(CpuTicks& ticks) = 0;
    // Bytes of physical memory.
    virtual int physicalMemory(uint64_t& bytes) = 0;
    // Bytes of memory in use: what the system cannot hand to a new program without swapping.
    virtual int memoryUsed(uint64_t& bytes) = 0;
    // Size and space available to users, in bytes, of the file system holding "/".
    virtual int fileSystemSpace(uint64_t& totalBytes, uint64_t& freeBytes) = 0;
    // Bytes read and written since boot, summed over the whole physical disks present now.
    virtual int diskIOTotals(uint64_t& bytesRead, uint64_t& bytesWritten) = 0;
    // Bytes received and sent since boot, summed over the network interfaces present now but
    // the loopback: traffic between programs of this machine is no transfer of its own.
    virtual int networkIOTotals(uint64_t& bytesReceived, uint64_t& bytesSent) = 0;
};

} // namespace stayvane
