// SPDX-License-Identifier: GPL-3.0-or-later

// One sample of the system monitor on this machine against the bare system calls it
// needs: opening, reading and closing the same files, and statvfs("/").
//
//   build/bench/bench_system_monitor
//
// "refresh" should stay within 1.5 times "baseline".

#include "platform/sysinfo/LinuxSysInfo.h"
#include "services/SystemMonitorService.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

using namespace stayvane;

namespace {

// Times one refresh of the system monitor service against a baseline of bare system calls, so the
// gap between the two is what the service adds. The baseline first works out which files this
// machine offers: three fixed ones under /proc read once, one read to its end, and those of its
// thermal zones and power supplies. It then opens, reads and closes them in each iteration. main
// creates the Qt application object before it runs either benchmark.
std::string firstLine(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The files a sample reads once the thermal zones and power supplies are known.
struct SampledFiles
{
    // Read with a single call into the 16 KiB buffer; whatever doesn't fit is not fetched.
    std::vector<std::string> readOnce;
    // Read in a loop until read reports the end of the file or an error.
    std::vector<std::string> readToEnd;
};

SampledFiles sampledFiles()
{
    namespace fs = std::filesystem;
    SampledFiles files;
    files.readOnce = {"/proc/uptime", "/proc/stat", "/proc/meminfo"};
    files.readToEnd = {"/proc/diskstats"};
    std::error_code error;
    // With an error code passed, a directory that can't be opened gives an empty range, so a
    // machine without it adds no files.
    for (const fs::directory_entry& zone : fs::directory_iterator("/sys/class/thermal", error)) {
        if (zone.path().filename().string().rfind("thermal_zone", 0) != 0)
            continue;
        // Trip points are numbered from 0, and the first missing number ends the search.
        for (int i = 0; fs::exists(zone.path() / ("trip_point_" + std::to_string(i) + "_type")); ++i) {
            const std::string type = firstLine(zone.path() / ("trip_point_" + std::to_string(i) + "_type"));
            const std::string temp = firstLine(zone.path() / ("trip_point_" + std::to_string(i) + "_temp"));
            // One such trip point above zero is enough, and the break keeps the zone from being
            // listed twice. An unreadable file gives an empty string, which atoll turns into 0.
            if ((type == "passive" || type == "hot" || type == "critical") && std::atoll(temp.c_str()) > 0) {
                files.readOnce.push_back((zone.path() / "temp").string());
                break;
            }
        }
    }
    std::vector<fs::path> supplies;
    for (const fs::directory_entry& supply : fs::directory_iterator("/sys/class/power_supply", error))
        supplies.push_back(supply.path());
    // Directory order is unspecified; sorting makes the choice of the first battery repeatable.
    std::sort(supplies.begin(), supplies.end());
    bool hasBattery = false;
    for (const fs::path& supply : supplies) {
        const std::string type = firstLine(supply / "type");
        // Each mains supply is listed, but just one battery. A battery without a scope file gives
        // an empty line there, which differs from "Device", so it qualifies.
        if (type == "Mains")
            files.readOnce.push_back((supply / "online").string());
        else if (type == "Battery" && !hasBattery && firstLine(supply / "scope") != "Device") {
            files.readOnce.push_back((supply / "capacity").string());
            hasBattery = true;
        }
    }
    return files;
}

void baseline(benchmark::State& state)
{
    // Gathered before the loop, so finding the files isn't timed.
    const SampledFiles files = sampledFiles();
    std::vector<char> buffer(16 * 1024);
    for (auto _ : state) {
        for (const std::string& path : files.readOnce) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
            ::close(fd);
        }
        for (const std::string& path : files.readToEnd) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            while (::read(fd, buffer.data(), buffer.size()) > 0) {
            }
            ::close(fd);
        }
        struct statvfs info;
        benchmark::DoNotOptimize(::statvfs("/", &info));
        benchmark::ClobberMemory();
    }
    state.counters["files"] = double(files.readOnce.size() + files.readToEnd.size());
}
BENCHMARK(baseline);

void refresh(benchmark::State& state)
{
    // Built outside the loop: the time is that of a refresh on an existing service.
    LinuxSysInfo sysInfo;
    SystemMonitorService service(sysInfo);
    for (auto _ : state) {
        service.refresh();
        benchmark::DoNotOptimize(service.cpuUsage());
    }
}
BENCHMARK(refresh);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is built, which picks its platform plugin then. A
    // value from the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Takes the flags it knows out of argv, so what is left can be reported as unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
