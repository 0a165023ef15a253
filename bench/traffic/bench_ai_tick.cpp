// The main loop's tick in steady state: 50 to 1,000 live aircraft in the simulator in mixed phases
// (70 % flying, 20 % taxiing, 10 % parked at stands of the park airport), each moving one with 5,
// 30 or 200 queued reports, two traffic reports merged per tick (parked aircraft reported at their
// stands), the results of an in-range reply every 20 ticks for a third of them, and once a
// simulator second the loop's per-second steps and timed steps (duplicates, collisions, counters,
// the park airport's check), as the program's main loop runs them. Reported per tick: mean, 99th
// percentile and worst time, the mean of the ticks with the per-second steps, heap allocations,
// and the aircraft parked, moving and leaving at the end (none may leave: the state is steady).
// The cold rows first write over a buffer larger than the caches before every tick, as other
// programs do while the paced main loop sleeps.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "airports/park_airports.h"
#include "app/main_loop.h"
#include "app/run_services.h"
#include "core/settings_keys.h"
#include "links/sim_queues.h"
#include "links/sim_user_aircraft.h"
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
// Flying aircraft lie on a ring this far from the airport, those on the ground within this (degrees).
constexpr double kAirRingDeg = 0.3;
constexpr double kGroundRingDeg = 0.02;
// A parked aircraft is reported this far north of its stand's centre (degrees, about 2 m).
constexpr double kAtStandOffsetDeg = 0.00002;
// Simulator seconds: the simulator's data set that starts the main loop's per-second steps.
constexpr int kTicksPerSimSecond = 100;

bool lf_parkedPhase(int i) { return i % 10 == 9; }  // 0..6 flying, 7..8 taxiing, 9 parked

// The aircraft's place: on the air ring when flying, else near the airport.
GeoPoint lf_place(int i, bool flying) {
  const double r = flying ? kAirRingDeg : kGroundRingDeg;
  return GeoPoint{kLat + r * std::sin(i * 0.7), kLon + r * std::cos(i * 0.7)};
}

// The stands of the park airport: one under every aircraft of the parked phase.
void lf_addStands(int aircraft) {
  std::lock_guard lock(g_parkPositionsMutex);
  g_parkPositions.clear();
  for (int i = 0; i < aircraft; ++i) {
    if (!lf_parkedPhase(i)) continue;
    ParkPosition p;
    p.name = fmt::format("S{}", i);
    const GeoPoint at = lf_place(i, false);
    p.lat = at.lat;
    p.lon = at.lon;
    p.heading = 0;
    p.radius = 25 * kNmPerMetre;
    g_parkPositions.push_back(std::move(p));
  }
  lf_numberStands(g_parkPositions);
  lf_markOverlappingStands(g_parkPositions);
  ++g_parkPositionsGeneration;
}

// The i-th aircraft: phase by i, q reports ahead of a moving one; a parked one holds its one report
// at its stand, as the placement leaves it.
void lf_addAircraft(int i, int q, std::int32_t& standId) {
  const std::int32_t now = gf_now();
  const bool parked = lf_parkedPhase(i);
  const bool flying = i % 10 <= 6;
  const double gs = flying ? 280 : parked ? 0 : 15;
  const double alt = flying ? 12000 + 100 * (i % 50) : 0;
  GeoPoint at = lf_place(i, flying);
  const double step = gs * kReportSpacingTicks / 360000.0 / 60.0;  // degrees of latitude per report
  std::vector<PositionReport> reports;
  for (int k = 0; k < (parked ? 1 : q); ++k) {
    const double track = flying ? 0 : (k % 2 ? 20 : -20);  // taxiing zig-zags: curves
    reports.push_back(gf_benchReport(at.lat, at.lon, alt, gs, track, now + 50 + k * kReportSpacingTicks, parked, 0));
    at.lat += step * std::cos(track * kDegToRad);
    at.lon += step * std::sin(track * kDegToRad) / std::cos(kLat * kDegToRad);
  }
  LiveAircraft a = gf_benchAircraft(i, reports,
                                    flying   ? LiveState::Airborne
                                    : parked ? LiveState::Parked
                                             : LiveState::Taxi,
                                    alt, kField);
  if (parked) {
    const ParkPosition& stand = *gf_standById(++standId);
    a.standId = stand.id;
    a.standLatitude = stand.lat;
    a.standLongitude = stand.lon;
    a.standHeading = stand.heading;
    a.position.heading = stand.heading;
    a.standTime = lf_systemTime100ns();
    gf_occupyStand(a);
  }
  liveAircraft.push_back(std::move(a));
}

// The next traffic report of aircraft i, 10 s after its last one: a moving one ahead of its last
// queued report, a parked one at its stand.
TrafficReport lf_nextReport(int i, std::vector<double>& times) {
  const LiveAircraft& a = liveAircraft[static_cast<std::size_t>(i)];
  const PositionReport& last = a.reports.back();
  if (a.liveState == LiveState::Parked)
    return gf_benchNextReport(i, times, a.standLatitude + kAtStandOffsetDeg, a.standLongitude, 0);
  return gf_benchNextReport(i, times, last.latitude + (a.onGround ? 0.0002 : 0.01), last.longitude, last.groundSpeed);
}

// The main loop's services the benchmark stands in for: the flight runs, the simulator's data set
// comes once a simulator second, and the user aircraft stands at the airport.
int g_ticksToSimSecond = kTicksPerSimSecond;
bool g_secondStepsRan = false;

RunServices g_mainLoopServices;  // what the timed ticks call

void lf_mainLoopTick() { lf_tick(g_mainLoopServices); }

void lf_bindMainLoop() {
  RunServices& s = g_mainLoopServices;
  s.flightRunning = [] { return true; };
  s.takeNewSimData = [] {
    g_secondStepsRan = --g_ticksToSimSecond == 0;
    if (g_secondStepsRan) g_ticksToSimSecond = kTicksPerSimSecond;
    return g_secondStepsRan;
  };
  s.userOnGround = [] { return true; };
  s.userPosition = [] { return LatLon{kLat, kLon}; };
  gf_resetMainLoopState();
  g_ticksToSimSecond = kTicksPerSimSecond;
  {
    std::lock_guard lock(g_userStateMutex);
    g_simUserAircraft = UserAircraftState{};
    g_simUserAircraft.latitude = kLat;
    g_simUserAircraft.longitude = kLon;
    g_simUserAircraft.altitude = kField;
  }
  g_userOnGround.store(true);
  g_userPositionKnown.store(true);
}

void lf_unbindMainLoop() {
  g_mainLoopServices = RunServices{};
  gf_resetMainLoopState();
  g_userOnGround.store(false);
  g_userPositionKnown.store(false);
  std::lock_guard lock(g_userStateMutex);
  g_simUserAircraft = UserAircraftState{};
}

// What a paced main loop finds after sleeping to its next tick while other programs ran: none of
// the engine's data in the core's caches. Written over before every timed tick of the cold rows;
// larger than the machine's last-level cache (bytes).
constexpr std::size_t kCacheEvictionBytes = std::size_t{64} << 20;

void lf_evictCaches(std::vector<unsigned char>& buffer) {
  for (std::size_t i = 0; i < buffer.size(); i += 64) buffer[i] = static_cast<unsigned char>(buffer[i] + 1);
  benchmark::DoNotOptimize(buffer.data());
  benchmark::ClobberMemory();
}

void lf_steadyState(benchmark::State& state, bool cold) {
  const int aircraft = static_cast<int>(state.range(0));
  const int queued = static_cast<int>(state.range(1));
  gf_startTickRun();
  lf_bindMainLoop();
  lf_addStands(aircraft);
  std::int32_t standId = 0;
  for (int i = 0; i < aircraft; ++i) lf_addAircraft(i, queued, standId);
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
  std::vector<double> micros = gf_warmUp(feed, &lf_mainLoopTick);
  std::vector<GeoPoint> before;
  for (const LiveAircraft& a : liveAircraft) before.push_back(a.at());
  std::uint64_t allocations = 0;
  std::int64_t ticks = 0;
  double secondMicros = 0;
  std::int64_t seconds = 0;
  std::vector<unsigned char> eviction(cold ? kCacheEvictionBytes : 0);
  for (auto _ : state) {
    feed(gf_now());
    if (cold) lf_evictCaches(eviction);
    g_allocations.store(0);
    g_countAllocations.store(true);
    const double us = gf_timedTick(state, micros, &lf_mainLoopTick);
    g_countAllocations.store(false);
    allocations += g_allocations.load();
    ++ticks;
    if (g_secondStepsRan) {
      secondMicros += us;
      ++seconds;
    }
  }
  gf_reportTickTimes(state, micros);
  state.counters["allocs_per_tick"] = ticks ? static_cast<double>(allocations) / static_cast<double>(ticks) : 0;
  state.counters["second_mean_us"] = seconds ? secondMicros / static_cast<double>(seconds) : 0;
  // Parked: at their stands; moving: in the simulator, not parked and moved during the timed ticks.
  int parked = 0, moving = 0, leaving = 0;
  for (std::size_t i = 0; i < liveAircraft.size(); ++i) {
    const LiveAircraft& a = liveAircraft[i];
    const bool inSimulator = a.objectState == AiObjectState::InSimulator;
    parked += gf_isParkedLive(a) && a.at().distanceNm(GeoPoint{a.standLatitude, a.standLongitude}) < 0.01 ? 1 : 0;
    moving += inSimulator && !gf_isParkedLive(a) && i < before.size() && a.at().distanceNm(before[i]) > 0 ? 1 : 0;
    leaving += a.objectState == AiObjectState::RemovalRequested ? 1 : 0;
  }
  state.counters["parked"] = parked;
  state.counters["moving"] = moving;
  state.counters["leaving"] = leaving;
  gf_setTrafficQueueEnabled(false);
  lf_unbindMainLoop();
  gf_clearAi();
}

void BM_AiTickSteadyState(benchmark::State& state) { lf_steadyState(state, false); }
// The same tick with cold caches, as the program's main loop meets it every 10 ms.
void BM_AiTickColdCache(benchmark::State& state) { lf_steadyState(state, true); }

BENCHMARK(BM_AiTickSteadyState)
    ->ArgsProduct({{50, 150, 300, 500, 1000}, {5, 30, 200}})
    ->UseManualTime()
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AiTickColdCache)
    ->ArgsProduct({{500, 1000}, {5, 30}})
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
