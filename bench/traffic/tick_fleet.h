#pragma once
// What the tick benchmarks share: the identities and reports of their generated fleets, the
// aircraft record in the simulator, the in-range answers of the simulator and the per-tick timing.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/settings_keys.h"
#include "links/sim_queues.h"
#include "links/traffic_queue.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt::bench {

inline constexpr std::int32_t kReportSpacingTicks = 300;  // one queued report every 3 s, as RealTraffic sends them
inline constexpr int kWarmUpTicks = 400;                  // ticks before timing: the fleet settles into its phases
inline constexpr int kRangeReplyEvery = 20;               // ticks between the simulator's in-range answers
inline constexpr std::size_t kTimedTicksKept = 100000;    // tick times kept for the percentiles

inline double gf_noVariation(double v, double) { return v; }

// The identity texts are short enough to live inside their strings.
inline FlightIdentity gf_benchIdentity(int i) {
  FlightIdentity id;
  id.callsign = fmt::format("B{}", 100000 + i);
  id.type = "A320";
  id.airline = "BEN";
  id.registration = fmt::format("R{}", i);
  return id;
}

// A report; airborne above the given altitude.
inline PositionReport gf_benchReport(double lat, double lon, double alt, double gs, double track, std::int32_t due,
                                     bool hold, double airborneAbove) {
  PositionReport r;
  r.latitude = lat;
  r.longitude = lon;
  r.altitude = alt;
  r.groundSpeed = gs;
  r.trueAirspeed = gs;
  r.track = track;
  r.airborne = alt > airborneAbove;
  r.dueTick = due;
  r.hold = hold;
  return r;
}

// The i-th aircraft of a fleet as a settled object in the simulator with its queued reports.
inline LiveAircraft gf_benchAircraft(int i, const std::vector<PositionReport>& reports, LiveState liveState,
                                     double altitude, double field) {
  const bool flying = liveState == LiveState::Airborne;
  AircraftPerfData data(gf_benchIdentity(i), PerfSource{0.01, kCategoryLarge, &gf_noVariation});
  data.category = kCategoryLarge;
  data.hexId = HexId{static_cast<std::uint32_t>(20000 + i)};
  gf_setMotionValues(data);
  LiveAircraft a(reports[0], std::move(data), 1000.0);
  for (std::size_t k = 1; k < reports.size(); ++k) a.reports.push_back(reports[k]);
  a.objectId = ObjectId{static_cast<std::uint32_t>(100 + i)};
  a.objectState = AiObjectState::InSimulator;
  a.liveState = liveState;
  a.onGround = !flying;
  a.heightAboveGround = flying ? altitude - field : 0;
  a.position.latitude = reports[0].latitude;
  a.position.longitude = reports[0].longitude;
  a.position.altitude = flying ? altitude : field + 8;
  a.lastReportTime = 1000.0;
  a.highLightsSet = true;
  a.liveryTitle = "Bench Livery";
  return a;
}

// The next traffic report of aircraft i at the position, 10 s after its last one; its track turns
// by 5 degrees, so it is never dropped as too soon after a straight leg.
inline TrafficReport gf_benchNextReport(int i, std::vector<double>& times, double lat, double lon, double gs) {
  const LiveAircraft& a = liveAircraft[static_cast<std::size_t>(i)];
  const PositionReport& last = a.reports.back();
  TrafficReport r;
  r.identity = gf_benchIdentity(i);
  r.latitude = lat;
  r.longitude = lon;
  r.altitude = last.altitude;
  r.airborne = last.airborne;
  r.groundSpeed = gs;
  r.trueAirspeed = gs;
  r.track = last.track + 5;
  r.hexId = a.hexId;
  times[static_cast<std::size_t>(i)] += 10;
  r.timestamp = times[static_cast<std::size_t>(i)];
  r.dueTick = gf_now() + kTrafficDelayTicks;
  return r;
}

// A clean engine with its queues ready and the traffic queue open, as at the start of a run.
inline void gf_startTickRun() {
  g_randomKey.assign(false);
  g_logKey.assign(false);
  gf_clearAi();
  gf_initAiContainers();
  gf_reserveSimQueues();
  gf_setTrafficQueueEnabled(true);
}

// The simulator's in-range answer for every step-th live aircraft.
inline void gf_queueRangeReplies(std::size_t step, double field) {
  for (std::size_t i = 0; i < liveAircraft.size(); i += step) {
    const LiveAircraft& a = liveAircraft[i];
    gf_queueSimResult(OtherInRange{a.objectId, a.onGround, field, a.onGround ? 8 : a.position.altitude - field});
  }
}

// The warm-up ticks, each fed first by feed(tick) and then run by tick() (the engine's tick unless
// told otherwise); returns the empty list of tick times to fill.
template <typename Feed, typename Tick = void (*)()>
std::vector<double> gf_warmUp(Feed&& feed, Tick&& tick = &gf_aiTick) {
  for (int t = 0; t < kWarmUpTicks; ++t) {
    feed(gf_now());
    tick();
  }
  std::vector<double> micros;
  micros.reserve(kTimedTicksKept);
  return micros;
}

// One tick timed (the engine's tick unless told otherwise): its time in microseconds, kept in the
// list and given to the benchmark.
template <typename Tick = void (*)()>
double gf_timedTick(benchmark::State& state, std::vector<double>& micros, Tick&& tick = &gf_aiTick) {
  const auto t0 = std::chrono::steady_clock::now();
  tick();
  const auto t1 = std::chrono::steady_clock::now();
  const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
  if (micros.size() < micros.capacity()) micros.push_back(us);
  state.SetIterationTime(us / 1e6);
  return us;
}

// Mean, 99th percentile and worst tick, and the aircraft left in the simulator.
inline void gf_reportTickTimes(benchmark::State& state, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  double sum = 0;
  for (double v : micros) sum += v;
  state.counters["mean_us"] = micros.empty() ? 0 : sum / static_cast<double>(micros.size());
  state.counters["p99_us"] = micros.empty() ? 0 : micros[micros.size() * 99 / 100];
  state.counters["max_us"] = micros.empty() ? 0 : micros.back();
  std::size_t inSimulator = 0;
  for (const LiveAircraft& a : liveAircraft) inSimulator += a.objectState == AiObjectState::InSimulator ? 1 : 0;
  state.counters["in_sim"] = static_cast<double>(inSimulator);
}

}  // namespace kvt::bench
