// SPDX-License-Identifier: GPL-3.0-or-later

// One look for VNC and RDP connections, as the "While someone is connected" row makes
// every interval while on: with no VNC server listening (nearly every machine), and with
// one listening on the loopback and one client connected.
//
//   build/bench/bench_remote_desktop_connections

#include "platform/remote/RemoteDesktopConnections.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

using namespace stayvane;

namespace {

void look(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoteDesktopConnections::readConnections(::getuid()));
}

void noServer(benchmark::State& state)
{
    look(state);
}
BENCHMARK(noServer)->Unit(benchmark::kMicrosecond);

void oneConnection(benchmark::State& state)
{
    QTcpServer server;
    for (quint16 port = 5950; port <= 5999 && !server.isListening(); ++port)
        server.listen(QHostAddress::LocalHost, port);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!server.isListening() || !client.waitForConnected(5000) || !server.waitForNewConnection(5000)) {
        state.SkipWithError("no loopback VNC server and client");
        return;
    }
    look(state);
    const auto sessions = RemoteDesktopConnections::readConnections(::getuid());
    state.counters["sessions"] = double(sessions ? sessions->size() : 0);
}
BENCHMARK(oneConnection)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
