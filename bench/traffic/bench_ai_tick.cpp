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

constexpr double kLat = 47.0;
constexpr double kLon = 8.0;
constexpr std::int32_t kReportSpacingTicks = 300;  // one report every 3 s
constexpr int kWarmUpTicks = 400;
constexpr int kRangeReplyEvery = 20;
constexpr double kField = 1400;

double noVariation(double v, double) { return v; }

// The identity texts are short enough to live inside their strings.
FlightIdentity lf_identity(int i) {
  FlightIdentity id;
  id.callsign = fmt::format("B{}", 100000 + i);
  id.type = "A320";
  id.airline = "BEN";
  id.registration = fmt::format("R{}", i);
  return id;
}

PositionReport lf_report(double lat, double lon, double alt, double gs, double track, std::int32_t due, bool hold) {
  PositionReport r;
  r.latitude = lat;
  r.longitude = lon;
  r.altitude = alt;
  r.groundSpeed = gs;
  r.trueAirspeed = gs;
  r.track = track;
  r.airborne = alt > 0;
  r.dueTick = due;
  r.hold = hold;
  return r;
}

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
    reports.push_back(lf_report(lat, lon, alt, gs, track, now + 50 + k * kReportSpacingTicks, parked));
    lat += step * std::cos(track * kDegToRad);
    lon += step * std::sin(track * kDegToRad) / std::cos(kLat * kDegToRad);
  }
  AircraftPerfData data(lf_identity(i), PerfSource{0.01, kCategoryLarge, &noVariation});
  data.category = kCategoryLarge;
  data.hexId = static_cast<std::uint32_t>(20000 + i);
  gf_setMotionValues(data);
  LiveAircraft a(reports[0], std::move(data), 1000.0);
  for (int k = 1; k < q; ++k) a.reports.push_back(reports[static_cast<std::size_t>(k)]);
  a.objectId = static_cast<std::uint32_t>(100 + i);
  a.objectState = AiObjectState::InSimulator;
  a.liveState = flying ? kLiveAirborne : parked ? kLiveParked : kLiveTaxi;
  a.onGround = !flying;
  a.heightAboveGround = flying ? alt - kField : 0;
  a.position.latitude = reports[0].latitude;
  a.position.longitude = reports[0].longitude;
  a.position.altitude = flying ? alt : kField + 8;
  a.lastReportTime = 1000.0;
  a.highLightsSet = true;
  a.liveryTitle = "Bench Livery";
  liveAircraft.push_back(std::move(a));
}

// The next traffic report of aircraft i, 10 s after its last one, ahead of its last queued report.
TrafficReport lf_nextReport(int i, std::vector<double>& times) {
  const LiveAircraft& a = liveAircraft[static_cast<std::size_t>(i)];
  const PositionReport& last = a.reports.back();
  TrafficReport r;
  r.identity = lf_identity(i);
  r.latitude = last.latitude + (a.onGround ? 0.0002 : 0.01);
  r.longitude = last.longitude;
  r.altitude = last.altitude;
  r.airborne = last.airborne;
  r.groundSpeed = last.groundSpeed;
  r.trueAirspeed = last.trueAirspeed;
  r.track = last.track + 5;  // not a straight line: never dropped as too soon
  r.hexId = a.hexId;
  times[static_cast<std::size_t>(i)] += 10;
  r.timestamp = times[static_cast<std::size_t>(i)];
  r.dueTick = gf_now() + kTrafficDelayTicks;
  return r;
}

void BM_AiTickSteadyState(benchmark::State& state) {
  const int aircraft = static_cast<int>(state.range(0));
  const int queued = static_cast<int>(state.range(1));
  g_randomKey.assign(false);
  g_logKey.assign(false);
  gf_clearAi();
  gf_initAiContainers();
  gf_reserveSimQueues();
  gf_setTrafficQueueEnabled(true);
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
    if (tick % kRangeReplyEvery == 0) {
      for (int i = 0; i < aircraft; i += 3) {
        const LiveAircraft& a = liveAircraft[static_cast<std::size_t>(i)];
        SimResult r;
        r.kind = SimResultKind::OtherInRange;
        r.objectId = a.objectId;
        r.hexIdOrOnGround = a.onGround ? 1 : 0;
        r.value1 = kField;
        r.value2 = a.onGround ? 8 : a.position.altitude - kField;
        gf_queueSimResult(r);
      }
    }
  };
  for (int t = 0; t < kWarmUpTicks; ++t) {
    feed(gf_now());
    gf_aiTick();
  }
  std::vector<double> micros;
  micros.reserve(100000);
  std::uint64_t allocations = 0;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    feed(gf_now());
    g_allocations.store(0);
    g_countAllocations.store(true);
    const auto t0 = std::chrono::steady_clock::now();
    gf_aiTick();
    const auto t1 = std::chrono::steady_clock::now();
    g_countAllocations.store(false);
    allocations += g_allocations.load();
    ++ticks;
    const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
    if (micros.size() < micros.capacity()) micros.push_back(us);
    state.SetIterationTime(us / 1e6);
  }
  std::sort(micros.begin(), micros.end());
  double sum = 0;
  for (double v : micros) sum += v;
  state.counters["mean_us"] = micros.empty() ? 0 : sum / static_cast<double>(micros.size());
  state.counters["p99_us"] = micros.empty() ? 0 : micros[micros.size() * 99 / 100];
  state.counters["max_us"] = micros.empty() ? 0 : micros.back();
  state.counters["allocs_per_tick"] = ticks ? static_cast<double>(allocations) / static_cast<double>(ticks) : 0;
  std::size_t inSimulator = 0;
  for (const LiveAircraft& a : liveAircraft) inSimulator += a.objectState == AiObjectState::InSimulator ? 1 : 0;
  state.counters["in_sim"] = static_cast<double>(inSimulator);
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
