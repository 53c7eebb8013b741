// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/powersource/PowerSourceSnapshot.h"
#include "platform/sysinfo/SysInfoPlatform.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace stayvane {

// Reads the figures from procfs and sysfs into a buffer kept across samples and parses in
// place. The procfs files read at every sample stay open and are read again from the
// start; sysfs files are opened per read, as their devices come and go. Which thermal zones
// exist is looked up once and again every rescanInterval samples (sooner when one of them
// vanished). The battery is the power source's: it has the one reader of it.
class LinuxSysInfo : public SysInfoPlatform
{
public:
    // Where the kernel's files are found; tests point these at fixture trees.
    struct Roots
    {
        std::string proc = "/proc";
        std::string sys = "/sys";
        // Any path on the file system whose size is reported.
        std::string fileSystem = "/";
    };

    static constexpr unsigned rescanInterval = 20;

    // Without a power source there is no battery.
    LinuxSysInfo();
    explicit LinuxSysInfo(Roots roots, std::shared_ptr<const PowerSourceSnapshot> powerSource = {});
    ~LinuxSysInfo() override;

    // Forgets everything learnt about the old roots.
    void setRoots(Roots roots);

    int systemUptime(double& seconds) override;
    int screenCount() override;
    ThermalReading thermal() override;
    int firstPowerSource(PowerSourceInfo& info) override;
    int cpuTicks(CpuTicks& ticks) override;
    int physicalMemory(uint64_t& bytes) override;
    int memoryUsed(uint64_t& bytes) override;
    int fileSystemSpace(uint64_t& totalBytes, uint64_t& freeBytes) override;
    int diskIOTotals(uint64_t& bytesRead, uint64_t& bytesWritten) override;
    int networkIOTotals(uint64_t& bytesReceived, uint64_t& bytesSent) override;

private:
    struct ThermalZone;
    struct DiskKind;

    // A file read at every sample through one descriptor, opened on first use.
    struct KeptOpenFile
    {
        std::string path;
        int fd = -1;
    };

    // One read of the file at path into the shared buffer; the view is valid until the
    // next read. A negative errno on failure.
    int readFile(const std::string& path, std::string_view& content);
    // The same from the start of a kept-open file; wholeFile reads on to the end, for
    // files the kernel hands out a page at a time.
    int readFile(KeptOpenFile& file, std::string_view& content, bool wholeFile = false);
    int readFrom(int fd, std::string_view& content, bool wholeFile);
    void closeKeptOpenFiles();
    void scanThermalZones();
    bool isPhysicalDisk(std::string_view name);

    Roots m_roots;
    KeptOpenFile m_uptime;
    KeptOpenFile m_stat;
    KeptOpenFile m_meminfo;
    KeptOpenFile m_diskstats;
    KeptOpenFile m_netDev;
    std::vector<char> m_buffer;

    std::vector<ThermalZone> m_thermalZones;
    unsigned m_thermalSamplesUntilScan = 0;
    std::shared_ptr<const PowerSourceSnapshot> m_powerSource;
    std::vector<DiskKind> m_diskKinds;
};

} // namespace stayvane
