// The traffic reader's hot paths: lines parsed per second on one core, and the datagram rate the
// reader takes from a loopback sender without losing any.
#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/day_slot.h"
#include "core/settings_keys.h"
#include "links/rt_readers.h"
#include "links/traffic_line.h"
#include "links/traffic_queue.h"
#include "tools/rtpeer/rt_peer.h"

namespace {

using namespace kvt;

constexpr double kNow = 1710000100.0;
// Lines in the parse mix: most in range and airborne, some out of range, some with a field error.
constexpr int kMixLines = 1000;

std::vector<std::string> lf_mix() {
    std::vector<std::string> lines = rtpeer::gf_generateTraffic(52.30, 4.76, kMixLines, 1710000000.0);
    for (int i = 0; i < kMixLines; i += 5) {
        lines[static_cast<std::size_t>(i)] = rtpeer::TrafficLine().set(2, "60.0").text();  // out of range
    }
    for (int i = 1; i < kMixLines; i += 10) {
        lines[static_cast<std::size_t>(i)] = rtpeer::TrafficLine().set(8, "null").text();  // field error
    }
    return lines;
}

// Splitting and parsing alone: the cost of one line without the queue.
void BM_ParseTrafficLine(benchmark::State& state) {
    const std::vector<std::string> lines = lf_mix();
    TrafficFilter filter;
    filter.userLatitude = 52.30;
    filter.userLongitude = 4.76;
    filter.lateralRangeNm = 100;
    std::vector<std::string_view> fields;
    fields.reserve(kTrafficFieldRoom);
    TrafficReport report;
    double clock = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        gf_splitTrafficFields(lines[i], fields);
        benchmark::DoNotOptimize(gf_parseTrafficLine(fields, filter, kNow, clock, nullptr, report));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseTrafficLine);

// The reader's whole handler: snapshot, parse, and the queue append (emptied now and then).
void BM_TrafficReaderLine(benchmark::State& state) {
    const std::vector<std::string> lines = lf_mix();
    gf_setClock([] { return static_cast<std::int64_t>(kNow); });
    g_lateralRangeNm = 100.0;
    g_trafficReader.setUserPosition(GeoPoint{52.30, 4.76});
    gf_setTrafficQueueEnabled(state.range(0) != 0);
    std::size_t i = 0;
    for (auto _ : state) {
        g_trafficReader.handleText(lines[i]);
        if (++i == lines.size()) {
            i = 0;
            const std::lock_guard lock(g_trafficQueueMutex);
            g_trafficQueue.clear();
        }
    }
    gf_setTrafficQueueEnabled(false);
    {
        const std::lock_guard lock(g_trafficQueueMutex);
        g_trafficQueue.clear();
    }
    gf_setClock({});
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrafficReaderLine)->Arg(0)->Arg(1)->ArgNames({"queue"});

// Datagrams sent as fast as the sender can from another thread in bursts of state.range(0); the
// counters say how many the reader took and how many were lost.
void BM_ReaderIntake(benchmark::State& state) {
    const auto burst = static_cast<int>(state.range(0));
    gf_setClock([] { return static_cast<std::int64_t>(kNow); });
    g_lateralRangeNm = 100.0;
    g_trafficReader.setUserPosition(GeoPoint{52.30, 4.76});
    gf_resetLiveTraffic();
    auto reader = std::async(std::launch::async,
                             [] { gf_runTrafficReader(UdpReaderSetup{0, true, net::kLoopbackHost}); });
    while (g_trafficReader.boundPort() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::uint16_t port = g_trafficReader.boundPort();
    const std::vector<std::string> lines = rtpeer::gf_generateTraffic(52.30, 4.76, burst, 1710000000.0);
    rtpeer::UdpSender sender;
    std::int64_t sent = 0;
    const std::int32_t before = g_trafficReader.datagramCount;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            sender.send(line, port);
        }
        sent += burst;
        // Let the reader catch up before the next burst, as RealTraffic sends once a second.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (g_trafficReader.datagramCount - before < sent && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    }
    const std::int64_t taken = g_trafficReader.datagramCount - before;
    g_trafficReader.requestStop();
    reader.wait();
    gf_resetLiveTraffic();
    gf_setClock({});
    state.counters["datagrams_per_s"] = benchmark::Counter(static_cast<double>(taken), benchmark::Counter::kIsRate);
    state.counters["lost"] = static_cast<double>(sent - taken);
}
BENCHMARK(BM_ReaderIntake)->Arg(200)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
