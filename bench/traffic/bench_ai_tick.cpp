// The AI engine's tick in steady state: 50 to 500 live aircraft in the simulator in mixed phases
// (70 % flying, 20 % taxiing, 10 % parked), each with 5, 30 or 200 queued reports, two traffic
// reports merged per tick and the results of an in-range reply every 20 ticks for a third of
// them. Reported per tick: mean, 99th percentile and worst time, and heap allocations.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/settings_keys.h"
#include "links/sim_queues.h"
#include "links/traffic_queue.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "bench/traffic/tick_fleet.h"

namespace {

std::atomic<bool> g_countAllocations{false};
std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// The counting allocator replaces the global one; GCC cannot see that new and delete pair up here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (g_countAllocations.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace kvt;
using namespace kvt::bench;

constexpr double kLat = 47.0;
constexpr double kLon = 8.0;
constexpr double kField = 1400;

// The i-th aircraft: phase by i, q reports ahead of it.
void lf_addAircraft(int i, int q) {
  const std::int32_t now = gf_now();
  const int phase = i % 10;  // 0..6 flying, 7..8 taxiing, 9 parked
  const bool flying = phase <= 6;
  const bool parked = phase == 9;
  const double gs = flying ? 280 : parked ? 0 : 15;
  const double alt = flying ? 12000 + 100 * (i % 50) : 0;
  double lat = kLat + 0.3 * std::sin(i * 0.7);
  double lon = kLon + 0.3 * std::cos(i * 0.7);
  const double step = gs * kReportSpacingTicks / 360000.0 / 60.0;  // degrees of latitude per report
  std::vector<PositionReport> reports;
  for (int k = 0; k < q; ++k) {
    const double track = flying ? 0 : (k % 2 ? 20 : -20);  // taxiing zig-zags: curves
    reports.push_back(gf_benchReport(lat, lon, alt, gs, track, now + 50 + k * kReportSpacingTicks, parked, 0));
    lat += step * std::cos(track * kDegToRad);
    lon += step * std::sin(track * kDegToRad) / std::cos(kLat * kDegToRad);
  }
  LiveAircraft a = gf_benchAircraft(i, reports, flying ? kLiveAirborne : parked ? kLiveParked : kLiveTaxi, alt, kField);
  liveAircraft.push_back(std::move(a));
}

// The next traffic report of aircraft i, 10 s after its last one, ahead of its last queued report.
TrafficReport lf_nextReport(int i, std::vector<double>& times) {
  const LiveAircraft& a = liveAircraft[static_cast<std::size_t>(i)];
  const PositionReport& last = a.reports.back();
  return gf_benchNextReport(i, times, last.latitude + (a.onGround ? 0.0002 : 0.01), last.longitude, last.groundSpeed);
}

void BM_AiTickSteadyState(benchmark::State& state) {
  const int aircraft = static_cast<int>(state.range(0));
  const int queued = static_cast<int>(state.range(1));
  gf_startTickRun();
  for (int i = 0; i < aircraft; ++i) lf_addAircraft(i, queued);
  gf_liveListChanged();
  std::vector<double> times(static_cast<std::size_t>(aircraft), 1000.0);
  int next = 0;
  auto feed = [&](int tick) {
    // Two reports a tick, to aircraft whose queue is below its size: the queues stay as they are.
    int fed = 0;
    for (int tries = 0; tries < aircraft && fed < 2; ++tries) {
      const int i = next++ % aircraft;
      const LiveAircraft& a = liveAircraft[static_cast<std::size_t>(i)];
      if (a.reports.empty() || a.reports.size() >= static_cast<std::size_t>(queued)) continue;
      gf_queueTrafficReport(lf_nextReport(i, times));
      ++fed;
    }
    if (tick % kRangeReplyEvery == 0) gf_queueRangeReplies(3, kField);
  };
  std::vector<double> micros = gf_warmUp(feed);
  std::uint64_t allocations = 0;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    feed(gf_now());
    g_allocations.store(0);
    g_countAllocations.store(true);
    (void)gf_timedTick(state, micros);
    g_countAllocations.store(false);
    allocations += g_allocations.load();
    ++ticks;
  }
  gf_reportTickTimes(state, micros);
  state.counters["allocs_per_tick"] = ticks ? static_cast<double>(allocations) / static_cast<double>(ticks) : 0;
  gf_setTrafficQueueEnabled(false);
  gf_clearAi();
}

BENCHMARK(BM_AiTickSteadyState)
    ->ArgsProduct({{50, 150, 300, 500}, {5, 30, 200}})
    ->UseManualTime()
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
