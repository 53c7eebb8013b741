// SPDX-License-Identifier: GPL-3.0-or-later

// One listing of the user's processes, as the running-apps trigger makes once per check:
// the time it takes decides that it runs away from the main thread.
//
//   build/bench/bench_process_listing

#include "platform/process/LinuxProcesses.h"

#include <benchmark/benchmark.h>

using namespace stayvane;

namespace {

void listing(benchmark::State& state)
{
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<RunningProcess> processes = LinuxProcesses::readProcesses(QStringLiteral("/proc"));
        count = processes.size();
        benchmark::DoNotOptimize(processes);
    }
    state.counters["processes"] = double(count);
}
BENCHMARK(listing)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
