// SPDX-License-Identifier: GPL-3.0-or-later

// libFuzzer target: every parser of the system monitor on arbitrary bytes. Beyond the
// sanitizers' checks, whatever a parser reports must be a figure it could have read.

#include "platform/sysinfo/SysInfoParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace stayvane;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool isWithin(std::string_view part, std::string_view whole)
{
    return part.empty() ||
           (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    double uptime = -1;
    if (SysInfoParser::parseUptime(text, uptime))
        check(std::isfinite(uptime) && uptime >= 0);

    CpuTicks ticks;
    SysInfoParser::parseCpuTicks(text, ticks);

    const SysInfoParser::MemInfo memInfo = SysInfoParser::parseMemInfo(text);
    check(!memInfo.totalBytes || *memInfo.totalBytes % 1024 == 0);
    check(!memInfo.availableBytes || *memInfo.availableBytes % 1024 == 0);

    std::string_view rest = text;
    std::string_view line;
    size_t lines = 0;
    while (SysInfoParser::nextLine(rest, line)) {
        check(isWithin(line, text) && line.find('\n') == std::string_view::npos);
        check(++lines <= size);
        SysInfoParser::DiskStat stat;
        if (SysInfoParser::parseDiskStatsLine(line, stat)) {
            check(!stat.name.empty() && isWithin(stat.name, line));
            check(stat.bytesRead % 512 == 0 && stat.bytesWritten % 512 == 0);
        }
        SysInfoParser::NetDevStat netStat;
        if (SysInfoParser::parseNetDevLine(line, netStat))
            check(!netStat.name.empty() && isWithin(netStat.name, line));
    }

    SysInfoParser::parseInteger(text);
    const std::string_view word = SysInfoParser::trimmed(text);
    check(isWithin(word, text));
    return 0;
}
