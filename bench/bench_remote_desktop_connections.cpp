// SPDX-License-Identifier: GPL-3.0-or-later

// One look at /proc/net/tcp and tcp6 for VNC and RDP connections, as the "While someone is
// connected" row makes every interval while on.
//
//   build/bench/bench_remote_desktop_connections

#include "platform/remote/RemoteDesktopConnections.h"

#include <QFile>
#include <benchmark/benchmark.h>

using namespace stayvane;

namespace {

qsizetype lines(const char* path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') - 1 : 0;
}

void look(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            RemoteDesktopConnections::readConnections(QStringLiteral("/proc"), ::getuid()));
    state.counters["sockets"] = double(lines("/proc/net/tcp") + lines("/proc/net/tcp6"));
}
BENCHMARK(look)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
