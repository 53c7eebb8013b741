// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sysinfo/LinuxSysInfo.h"

#include "platform/sysinfo/SysInfoParser.h"

#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace stayvane {
namespace {

// Turns kernel files under the configured roots into figures for a system monitor. A file's bytes
// come through one of the readFile overloads, both ending in readFrom, and go to SysInfoParser as
// a view. These reads share m_buffer, so the next read overwrites a view, which has to be used up
// before then. Thermal zones and power supplies come from scans repeated by countdowns, while
// disks are classified when they are first listed. Buffer, descriptors and caches are plain
// members without a lock, so calls on one object must not overlap.
constexpr size_t initialBufferSize = 16 * 1024;
// /proc/diskstats grows with the number of block devices; beyond this the rest is ignored.
constexpr size_t maximumBufferSize = 4 * 1024 * 1024;

// Marks a level without a trip: it loses against a real temperature in std::min, and readings stay
// below it, so the level is not reached.
constexpr int64_t noTrip = INT64_MAX;

// Closes the descriptor on scope exit, early returns included; copying is deleted because two
// owners would close the same number twice. A failed open leaves fd at -1 and errno for the caller
// to read.
struct FileDescriptor
{
    explicit FileDescriptor(const char* path) : fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

struct Directory
{
    explicit Directory(const std::string& path) : dir(::opendir(path.c_str())) {}
    ~Directory()
    {
        if (dir)
            ::closedir(dir);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    DIR* dir;
};

// The entries of a directory, sorted, without "." and "..".
std::vector<std::string> listDirectory(const std::string& path)
{
    std::vector<std::string> names;
    Directory directory(path);
    if (!directory.dir)
        return names;
    while (const dirent* entry = ::readdir(directory.dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // readdir promises no order; sorting makes scans repeatable and decides which battery counts
    // as the first. The order is by character, so BAT10 comes before BAT2.
    std::sort(names.begin(), names.end());
    return names;
}

// A file content cut after its last complete line, for reads that filled the buffer.
std::string_view completeLines(std::string_view content)
{
    const size_t lastNewline = content.rfind('\n');
    // "ab\ncd" becomes "ab\n", so a number cut in half by the end of the buffer is not taken for a
    // shorter one. Content without a newline is passed on whole.
    return lastNewline == std::string_view::npos ? content : content.substr(0, lastNewline + 1);
}

} // namespace

struct LinuxSysInfo::ThermalZone
{
    std::string temperaturePath;
    // The lowest trip temperature, in millidegrees Celsius, that reaches each state above
    // nominal: passive (fair), hot (serious), critical.
    int64_t trips[3] = {noTrip, noTrip, noTrip};
};

struct LinuxSysInfo::DiskKind
{
    std::string name;
    bool isPhysical = false;
    bool isListed = false;
};

LinuxSysInfo::LinuxSysInfo() : LinuxSysInfo(Roots{}) {}

LinuxSysInfo::LinuxSysInfo(Roots roots, std::shared_ptr<const PowerSourceSnapshot> powerSource)
    : m_powerSource(std::move(powerSource))
{
    m_buffer.resize(initialBufferSize);
    setRoots(std::move(roots));
}

// Defined here, where the nested structs are complete, as destroying the members that hold them
// needs their full types.
LinuxSysInfo::~LinuxSysInfo()
{
    closeKeptOpenFiles();
}

void LinuxSysInfo::closeKeptOpenFiles()
{
    for (KeptOpenFile* file : {&m_uptime, &m_stat, &m_meminfo, &m_diskstats, &m_netDev})
        if (file->fd >= 0)
            ::close(std::exchange(file->fd, -1));
}

void LinuxSysInfo::setRoots(Roots roots)
{
    closeKeptOpenFiles();
    m_roots = std::move(roots);
    m_uptime.path = m_roots.proc + "/uptime";
    m_stat.path = m_roots.proc + "/stat";
    m_meminfo.path = m_roots.proc + "/meminfo";
    m_diskstats.path = m_roots.proc + "/diskstats";
    m_netDev.path = m_roots.proc + "/net/dev";
    m_thermalZones.clear();
    m_thermalSamplesUntilScan = 0;
    m_diskKinds.clear();
}

int LinuxSysInfo::readFile(const std::string& path, std::string_view& content)
{
    FileDescriptor file(path.c_str());
    if (file.fd < 0)
        return -errno;
    return readFrom(file.fd, content, false);
}

int LinuxSysInfo::readFile(KeptOpenFile& file, std::string_view& content, bool wholeFile)
{
    if (file.fd < 0)
        file.fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
        return -errno;
    return readFrom(file.fd, content, wholeFile);
}

// Reads from offset 0 on: procfs regenerates a file's content for a read at its start.
// A buffer filled up is cut after its last complete line.
int LinuxSysInfo::readFrom(int fd, std::string_view& content, bool wholeFile)
{
    size_t length = 0;
    for (;;) {
        // A full buffer ends a plain read, while a whole-file read doubles it, from 16 KiB to 4
        // MiB in eight steps, and goes on at the same offset. Resizing may move the bytes, which
        // is why content is set only after the loop.
        if (length == m_buffer.size()) {
            if (!wholeFile || m_buffer.size() >= maximumBufferSize)
                break;
            m_buffer.resize(m_buffer.size() * 2);
        }
        const ssize_t count =
            ::pread(fd, m_buffer.data() + length, m_buffer.size() - length, static_cast<off_t>(length));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (count == 0)
            break;
        length += static_cast<size_t>(count);
        if (!wholeFile)
            break;
    }
    content = std::string_view(m_buffer.data(), length);
    // A full buffer may end in the middle of a line. A whole-file read gets here full only at the
    // maximum size, as a smaller buffer would have been doubled before the read that found the
    // end.
    if (length == m_buffer.size())
        content = completeLines(content);
    return 0;
}

int LinuxSysInfo::systemUptime(double& seconds)
{
    std::string_view content;
    if (const int status = readFile(m_uptime, content); status != 0)
        return status;
    return SysInfoParser::parseUptime(content, seconds) ? 0 : -EIO;
}

int LinuxSysInfo::screenCount()
{
    // With no application object, or a plain QCoreApplication, the cast gives null and the count
    // is 0 without asking for screens.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    return static_cast<int>(QGuiApplication::screens().size());
}

// Every zone's temperature counts for the hottest; only zones with trip points give a state.
void LinuxSysInfo::scanThermalZones()
{
    m_thermalZones.clear();
    const std::string classPath = m_roots.sys + "/class/thermal";
    for (const std::string& name : listDirectory(classPath)) {
        if (name.rfind("thermal_zone", 0) != 0)
            continue;
        const std::string zonePath = classPath + '/' + name;
        ThermalZone zone;
        for (int index = 0;; ++index) {
            const std::string tripPath = zonePath + "/trip_point_" + std::to_string(index);
            std::string_view content;
            if (readFile(tripPath + "_type", content) != 0)
                break;
            const std::string_view type = SysInfoParser::trimmed(content);
            const int level = type == "passive" ? 0 : type == "hot" ? 1 : type == "critical" ? 2 : -1;
            if (level < 0 || readFile(tripPath + "_temp", content) != 0)
                continue;
            // Drivers mark unused trip points with zero or far-below-zero temperatures.
            const std::optional<int64_t> temperature = SysInfoParser::parseInteger(content);
            if (!temperature || *temperature <= 0)
                continue;
            zone.trips[level] = std::min(zone.trips[level], *temperature);
        }
        zone.temperaturePath = zonePath + "/temp";
        m_thermalZones.push_back(std::move(zone));
    }
}

ThermalReading LinuxSysInfo::thermal()
{
    if (m_thermalSamplesUntilScan == 0) {
        scanThermalZones();
        m_thermalSamplesUntilScan = rescanInterval;
    }
    --m_thermalSamplesUntilScan;

    ThermalReading reading;
    std::optional<int64_t> hottest;
    for (const ThermalZone& zone : m_thermalZones) {
        std::string_view content;
        if (const int status = readFile(zone.temperaturePath, content); status != 0) {
            if (status == -ENOENT)
                m_thermalSamplesUntilScan = 0;
            continue;
        }
        const std::optional<int64_t> temperature = SysInfoParser::parseInteger(content);
        if (!temperature)
            continue;
        hottest = std::max(hottest.value_or(INT64_MIN), *temperature);
        ThermalState zoneState = ThermalState::nominal;
        if (*temperature >= zone.trips[2])
            zoneState = ThermalState::critical;
        else if (*temperature >= zone.trips[1])
            zoneState = ThermalState::serious;
        else if (*temperature >= zone.trips[0])
            zoneState = ThermalState::fair;
        reading.state = std::max(reading.state, zoneState);
    }
    // Millidegrees; a zone whose sensor is not ready reads far below zero.
    if (hottest && *hottest > -273150)
        reading.hottestCelsius = double(*hottest) / 1000.0;
    return reading;
}

int LinuxSysInfo::firstPowerSource(PowerSourceInfo& info)
{
    const PowerSourceState state = m_powerSource ? m_powerSource->get() : PowerSourceState{};
    if (!state.hasBattery())
        return -ENOENT;
    info.currentCapacity = static_cast<int>(std::lround(*state.batteryPercentage));
    info.isOnACPower = !state.onBattery;
    return 0;
}

int LinuxSysInfo::cpuTicks(CpuTicks& ticks)
{
    std::string_view content;
    if (const int status = readFile(m_stat, content); status != 0)
        return status;
    return SysInfoParser::parseCpuTicks(content, ticks) ? 0 : -EIO;
}

int LinuxSysInfo::physicalMemory(uint64_t& bytes)
{
    std::string_view content;
    if (const int status = readFile(m_meminfo, content); status != 0)
        return status;
    const SysInfoParser::MemInfo memInfo = SysInfoParser::parseMemInfo(content);
    if (!memInfo.totalBytes)
        return -EIO;
    bytes = *memInfo.totalBytes;
    return 0;
}

int LinuxSysInfo::memoryUsed(uint64_t& bytes)
{
    std::string_view content;
    if (const int status = readFile(m_meminfo, content); status != 0)
        return status;
    const SysInfoParser::MemInfo memInfo = SysInfoParser::parseMemInfo(content);
    // The comparison keeps the unsigned subtraction below from wrapping to a huge figure.
    if (!memInfo.totalBytes || !memInfo.availableBytes || *memInfo.availableBytes > *memInfo.totalBytes)
        return -EIO;
    bytes = *memInfo.totalBytes - *memInfo.availableBytes;
    return 0;
}

int LinuxSysInfo::fileSystemSpace(uint64_t& totalBytes, uint64_t& freeBytes)
{
    struct statvfs info = {};
    if (::statvfs(m_roots.fileSystem.c_str(), &info) != 0)
        return -errno;
    uint64_t total = 0;
    uint64_t available = 0;
    // Both block counts are in units of f_frsize, and f_bavail leaves out blocks reserved for
    // privileged users. The products go to locals so that an overflow leaves the outputs
    // untouched.
    if (__builtin_mul_overflow(uint64_t(info.f_blocks), uint64_t(info.f_frsize), &total) ||
        __builtin_mul_overflow(uint64_t(info.f_bavail), uint64_t(info.f_frsize), &available))
        return -EOVERFLOW;
    totalBytes = total;
    freeBytes = available;
    return 0;
}

// Looks a name up once and answers from m_diskKinds while it stays listed; setting isListed is
// what spares an entry from the purge in diskIOTotals. No file is read here, so the caller's views
// into m_buffer stay valid.
bool LinuxSysInfo::isPhysicalDisk(std::string_view name)
{
    for (DiskKind& kind : m_diskKinds) {
        if (kind.name == name) {
            kind.isListed = true;
            return kind.isPhysical;
        }
    }
    // Whole disks backed by a device; partitions have no entry of their own under
    // /sys/block, and loop, RAM and device-mapper disks have no device.
    DiskKind kind;
    kind.name = std::string(name);
    kind.isListed = true;
    if (name != "." && name != ".." && name.find('/') == std::string_view::npos) {
        const std::string devicePath = m_roots.sys + "/block/" + kind.name + "/device";
        kind.isPhysical = ::access(devicePath.c_str(), F_OK) == 0;
    }
    m_diskKinds.push_back(std::move(kind));
    return m_diskKinds.back().isPhysical;
}

int LinuxSysInfo::diskIOTotals(uint64_t& bytesRead, uint64_t& bytesWritten)
{
    std::string_view content;
    if (const int status = readFile(m_diskstats, content, true); status != 0)
        return status;

    // Noted now because nextLine consumes content as the loop runs.
    const bool isEmpty = content.empty();
    for (DiskKind& kind : m_diskKinds)
        kind.isListed = false;
    uint64_t readTotal = 0;
    uint64_t writtenTotal = 0;
    bool anyLine = false;
    std::string_view line;
    while (SysInfoParser::nextLine(content, line)) {
        SysInfoParser::DiskStat stat;
        if (!SysInfoParser::parseDiskStatsLine(line, stat))
            continue;
        anyLine = true;
        // Skipping partitions keeps bytes from being counted twice: traffic on sda1 is part of the
        // line for sda as well.
        if (!isPhysicalDisk(stat.name))
            continue;
        readTotal = SysInfoParser::addSaturating(readTotal, stat.bytesRead);
        writtenTotal = SysInfoParser::addSaturating(writtenTotal, stat.bytesWritten);
    }
    // Forget devices that went away, so a name that comes back is looked at afresh.
    std::erase_if(m_diskKinds, [](const DiskKind& kind) { return !kind.isListed; });
    // A machine without block devices lists none; content without a single readable
    // line says nothing about the totals.
    if (!anyLine && !isEmpty)
        return -EIO;
    bytesRead = readTotal;
    bytesWritten = writtenTotal;
    return 0;
}

// The loopback is "lo" in every network namespace.
int LinuxSysInfo::networkIOTotals(uint64_t& bytesReceived, uint64_t& bytesSent)
{
    std::string_view content;
    if (const int status = readFile(m_netDev, content, true); status != 0)
        return status;
    uint64_t receivedTotal = 0;
    uint64_t sentTotal = 0;
    bool anyLine = false;
    std::string_view line;
    while (SysInfoParser::nextLine(content, line)) {
        SysInfoParser::NetDevStat stat;
        if (!SysInfoParser::parseNetDevLine(line, stat))
            continue;
        anyLine = true;
        if (stat.name == "lo")
            continue;
        receivedTotal = SysInfoParser::addSaturating(receivedTotal, stat.bytesReceived);
        sentTotal = SysInfoParser::addSaturating(sentTotal, stat.bytesSent);
    }
    // Every namespace has its loopback: a file without a single interface line is unreadable.
    if (!anyLine)
        return -EIO;
    bytesReceived = receivedTotal;
    bytesSent = sentTotal;
    return 0;
}

} // namespace stayvane
