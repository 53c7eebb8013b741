// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sysinfo/SysInfoParser.h"

#include <charconv>
#include <cmath>

namespace stayvane {
namespace {

// Takes procfs and sysfs text apart through views that shrink from the front, so nothing is
// copied. nextLine cuts off a line, nextToken cuts fields off that line, and toUnsigned or
// from_chars must use up a whole field for it to count. The parsers gather values in locals and
// write to the caller's output only once the checks have passed. Returned views point into the
// caller's text and last no longer than it does.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSpace(char c)
{
    return isBlank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next run of non-blank characters; empty at the end of the line.
std::string_view nextToken(std::string_view& line)
{
    size_t start = 0;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    size_t end = start;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    const std::string_view token = line.substr(start, end - start);
    // The blank after the token stays in line for the next call to skip. At the end of the line
    // further calls keep giving an empty token, which toUnsigned refuses.
    line.remove_prefix(end);
    return token;
}

// The whole token as an unsigned decimal number.
bool toUnsigned(std::string_view token, uint64_t& value)
{
    if (token.empty())
        return false;
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    // Signs, trailing characters and values beyond 64 bits are refused: "12a" stops at the letter
    // and fails, and so does "-1".
    return ec == std::errc() && ptr == end;
}

bool multiply(uint64_t a, uint64_t b, uint64_t& result)
{
    return !__builtin_mul_overflow(a, b, &result);
}

} // namespace

bool SysInfoParser::nextLine(std::string_view& text, std::string_view& line)
{
    if (text.empty())
        return false;
    // A final newline makes no extra line: "a\nb\n" gives "a", then "b", then false. A blank line
    // in between comes out empty, but with true.
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        line = text;
        text = {};
    } else {
        line = text.substr(0, end);
        text.remove_prefix(end + 1);
    }
    return true;
}

std::string_view SysInfoParser::trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<int64_t> SysInfoParser::parseInteger(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

bool SysInfoParser::parseUptime(std::string_view text, double& seconds)
{
    std::string_view line;
    if (!nextLine(text, line))
        return false;
    const std::string_view token = nextToken(line);
    if (token.empty())
        return false;
    double value = 0;
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value, std::chars_format::fixed);
    // from_chars also accepts "inf" and "nan", hence the finite check. The fixed format stops at
    // an exponent, so "1e5" fails the end comparison.
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value < 0)
        return false;
    seconds = value;
    return true;
}

bool SysInfoParser::parseCpuTicks(std::string_view text, CpuTicks& ticks)
{
    std::string_view line;
    while (nextLine(text, line)) {
        // The whole token is compared, so the per-processor lines such as "cpu0" do not match.
        if (nextToken(line) != "cpu")
            continue;
        // user nice system idle iowait irq softirq steal; the guest columns are already
        // part of user and nice. Older kernels stop after idle.
        uint64_t column[8] = {};
        int count = 0;
        while (count < 8 && toUnsigned(nextToken(line), column[count]))
            ++count;
        if (count < 4)
            return false;
        // "cpu 100 5 40 900 60 1 2 3" gives user 100, nice 5, system 40 + 1 + 2 + 3 = 46 and idle
        // 900 + 60 = 960. Columns beyond the end of a shorter line stay 0 and add nothing.
        ticks.user = column[0];
        ticks.nice = column[1];
        ticks.system =
            addSaturating(addSaturating(column[2], column[5]), addSaturating(column[6], column[7]));
        ticks.idle = addSaturating(column[3], column[4]);
        return true;
    }
    return false;
}

SysInfoParser::MemInfo SysInfoParser::parseMemInfo(std::string_view text)
{
    MemInfo info;
    std::string_view line;
    while (nextLine(text, line) && !(info.totalBytes && info.availableBytes)) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, colon);
        std::optional<uint64_t>* target = nullptr;
        if (key == "MemTotal")
            target = &info.totalBytes;
        else if (key == "MemAvailable")
            target = &info.availableBytes;
        else
            continue;
        std::string_view rest = line.substr(colon + 1);
        uint64_t kibibytes = 0;
        uint64_t bytes = 0;
        // The kernel's "kB" means 1024 bytes: 16384 kB becomes 16777216. A line with another unit,
        // extra fields or an overflowing product leaves its figure unset.
        if (toUnsigned(nextToken(rest), kibibytes) && nextToken(rest) == "kB" && nextToken(rest).empty() &&
            multiply(kibibytes, 1024, bytes))
            *target = bytes;
    }
    return info;
}

bool SysInfoParser::parseDiskStatsLine(std::string_view line, DiskStat& stat)
{
    uint64_t major = 0;
    uint64_t minor = 0;
    if (!toUnsigned(nextToken(line), major) || !toUnsigned(nextToken(line), minor))
        return false;
    const std::string_view name = nextToken(line);
    if (name.empty())
        return false;
    // reads, reads merged, sectors read, time reading, writes, writes merged, sectors written
    uint64_t column[7] = {};
    for (uint64_t& value : column) {
        if (!toUnsigned(nextToken(line), value))
            return false;
    }
    uint64_t bytesRead = 0;
    uint64_t bytesWritten = 0;
    // 2048 sectors make 1048576 bytes. An overflow rejects the line, leaving stat as it was.
    if (!multiply(column[2], 512, bytesRead) || !multiply(column[6], 512, bytesWritten))
        return false;
    stat = {name, bytesRead, bytesWritten};
    return true;
}

bool SysInfoParser::parseNetDevLine(std::string_view line, NetDevStat& stat)
{
    // Long counters run into the name: "eth0:123456789".
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view name = trimmed(line.substr(0, colon));
    if (name.empty() || name.find_first_of(" \t|") != std::string_view::npos)
        return false;
    line.remove_prefix(colon + 1);
    // Received: bytes packets errs drop fifo frame compressed multicast; then sent bytes.
    uint64_t column[9] = {};
    for (uint64_t& value : column) {
        if (!toUnsigned(nextToken(line), value))
            return false;
    }
    stat = {name, column[0], column[8]};
    return true;
}

} // namespace stayvane
