// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sysinfo/SysInfoPlatform.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace stayvane {

// Parsers for the procfs and sysfs files the system monitor samples. They take the bytes
// as read, accept any content without allocating, and report a figure only when it is
// there in full.
class SysInfoParser
{
public:
    // The first field of /proc/uptime, in seconds.
    static bool parseUptime(std::string_view text, double& seconds);

    // The aggregate "cpu" line of /proc/stat, grouped as user; system + irq + softirq +
    // steal; idle + iowait; nice. At least the first four columns must be present.
    static bool parseCpuTicks(std::string_view text, CpuTicks& ticks);

    // MemTotal and MemAvailable of /proc/meminfo, in bytes.
    struct MemInfo
    {
        std::optional<uint64_t> totalBytes;
        std::optional<uint64_t> availableBytes;
    };
    static MemInfo parseMemInfo(std::string_view text);

    // One line of /proc/diskstats; sectors are 512 bytes whatever the device's block size.
    struct DiskStat
    {
        std::string_view name;
        uint64_t bytesRead = 0;
        uint64_t bytesWritten = 0;
    };
    static bool parseDiskStatsLine(std::string_view line, DiskStat& stat);

    // One interface line of /proc/net/dev ("  eth0: 1234 5 ..."); false for the header lines.
    struct NetDevStat
    {
        std::string_view name;
        uint64_t bytesReceived = 0;
        uint64_t bytesSent = 0;
    };
    static bool parseNetDevLine(std::string_view line, NetDevStat& stat);

    // Splits the next line off text (without its newline); false when text is used up.
    static bool nextLine(std::string_view& text, std::string_view& line);

    // A sysfs attribute holding one decimal integer, such as "87\n" or "-5000\n".
    static std::optional<int64_t> parseInteger(std::string_view text);

    // The text without leading and trailing white space, such as "Battery" from "Battery\n".
    static std::string_view trimmed(std::string_view text);

    static uint64_t addSaturating(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
};

} // namespace stayvane
