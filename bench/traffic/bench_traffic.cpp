// The AI engine at the park airport, where its work per tick is largest: 300 live aircraft all below
// 2,500 ft near a park airport of 500 stands (approaching, taxiing with stops that look for a stand,
// parked), two traffic reports a tick and every 20 ticks an in-range answer for each of them. Each
// tick is timed; mean, 99th percentile and worst time are reported. Beside it the stand lookup the
// SimConnect thread makes with every user data set, at 5,000 stands and a new position each call.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include "airports/park_airports.h"
#include "core/geo.h"
#include "core/settings_keys.h"
#include "links/sim_queues.h"
#include "links/sim_user_aircraft.h"
#include "links/traffic_queue.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "bench/traffic/tick_fleet.h"

namespace {

using namespace kvt;
using namespace kvt::bench;

constexpr double kLat = 47.45;
constexpr double kLon = 8.56;
constexpr double kField = 1400;
constexpr double kMetreLat = 1.0 / 111195.0;  // degrees of latitude per metre
constexpr int kQueued = 30;
constexpr int kTaxiQueued = 10;  // a taxiing aircraft reaches its stop within the run
constexpr int kOptionsPerStand = 12;

// Stands on a grid of 60 m around the airport's reference point, every fifth a ramp stand, each
// with learned uses over the week.
void lf_loadStands(int count) {
  std::vector<ParkPosition> stands;
  stands.reserve(static_cast<std::size_t>(count));
  const int side = static_cast<int>(std::ceil(std::sqrt(count)));
  for (int i = 0; i < count; ++i) {
    std::string name = fmt::format("S{}", i + 1);
    StandOptions options;
    for (int k = 0; k < kOptionsPerStand; ++k) {
      StandOption o;
      o.airline = "BEN";
      o.type = "A320";
      o.registration = fmt::format("R{}", (i * 7 + k) % 900);
      o.callsign = fmt::format("B{}", 100000 + (i + k) % 900);
      o.slots = HalfHourSet{0x3F} << ((i + k) % 40);
      o.ordinal = k + 1;
      o.day = 1 + k % 7;
      o.learned = true;
      options.push_back(std::move(o));
    }
    const StandPlace place{kLat + (i / side) * 60 * kMetreLat,
                           kLon + (i % side) * 60 * kMetreLat / std::cos(kLat * kDegToRad), 0};
    lf_addParkPosition(stands, name, options, place, 25, false, i % 5 == 0, false);
  }
  lf_numberStands(stands);
  std::lock_guard lock(g_parkPositionsMutex);
  g_parkPositions = std::move(stands);
  ++g_parkPositionsGeneration;
}

// The i-th aircraft: 30 % approaching below 2,500 ft above the field, 40 % taxiing among the
// stands (their queues end in a stop, so they look for a stand), 30 % parked at a stand.
void lf_addAircraft(int i) {
  const std::int32_t now = gf_now();
  const int phase = i % 10;
  const bool flying = phase <= 2;
  const bool parked = phase >= 7;
  const auto stand = static_cast<std::size_t>((i * 13) % static_cast<int>(g_parkPositions.size()));
  const ParkPosition& p = g_parkPositions[stand];
  const double gs = flying ? 150 : parked ? 0 : 12;
  const double alt = flying ? kField + 800 + 5 * (i % 300) : kField;
  double lat = flying ? kLat - 0.05 - 0.001 * (i % 30) : p.lat + 80 * kMetreLat;
  double lon = flying ? kLon + 0.001 * (i % 17) : p.lon;
  const double step = gs * kReportSpacingTicks / 360000.0 / 60.0;
  const int queued = flying || parked ? kQueued : kTaxiQueued;
  std::vector<PositionReport> reports;
  for (int k = 0; k < queued; ++k) {
    const double track = flying ? 0 : (k % 2 ? 30 : -30);
    const bool stop = !flying && !parked && k == queued - 1;
    reports.push_back(gf_benchReport(lat, lon, alt, stop ? 0 : gs, track, now + 50 + k * kReportSpacingTicks,
                                     parked || stop, kField + 50));
    if (!parked) {
      lat += step * std::cos(track * kDegToRad);
      lon += step * std::sin(track * kDegToRad) / std::cos(kLat * kDegToRad);
    }
  }
  LiveAircraft a = gf_benchAircraft(i, reports,
                                    flying   ? LiveState::Airborne
                                    : parked ? LiveState::Parked
                                             : LiveState::Taxi,
                                    alt, kField);
  a.lowLightsSet = true;
  if (parked) {
    a.standId = p.id;
    a.standLatitude = p.lat;
    a.standLongitude = p.lon;
    a.standHeading = p.heading;
  }
  liveAircraft.push_back(std::move(a));
  if (parked) gf_occupyStand(liveAircraft.back());
}

// The next report of an approaching aircraft further along, of a parked one at its stand.
TrafficReport lf_nextReport(int i, std::vector<double>& times) {
  const LiveAircraft& a = liveAircraft[static_cast<std::size_t>(i)];
  const PositionReport& last = a.reports.back();
  const bool parked = a.liveState == LiveState::Parked;
  return gf_benchNextReport(i, times, parked ? a.standLatitude : last.latitude + 0.005,
                            parked ? a.standLongitude : last.longitude, parked ? 0 : last.groundSpeed);
}

void BM_AiTickAtTheParkAirport(benchmark::State& state) {
  const int aircraft = static_cast<int>(state.range(0));
  const int stands = static_cast<int>(state.range(1));
  gf_startTickRun();
  g_parkAirport.assign("LSZH");
  g_parkAirportPosition = GeoPoint{kLat, kLon};
  g_parkAirportAltitude = kField;
  lf_loadStands(stands);
  g_parkingActive.store(true);
  for (int i = 0; i < aircraft; ++i) lf_addAircraft(i);
  gf_liveListChanged();
  std::vector<double> times(static_cast<std::size_t>(aircraft), 1000.0);
  int next = 0;
  auto feed = [&](int tick) {
    int fed = 0;
    for (int tries = 0; tries < aircraft && fed < 2; ++tries) {
      const int i = next++ % aircraft;
      const LiveAircraft& a = liveAircraft[static_cast<std::size_t>(i)];
      // Taxiing aircraft get no further report: their stream ends in a stop near the stands.
      const bool takesReports = a.liveState == LiveState::Airborne || a.liveState == LiveState::Parked;
      if (!takesReports || a.reports.empty() || a.reports.size() >= static_cast<std::size_t>(kQueued) ||
          a.objectState != AiObjectState::InSimulator)
        continue;
      gf_queueTrafficReport(lf_nextReport(i, times));
      ++fed;
    }
    if (tick % kRangeReplyEvery == 0) gf_queueRangeReplies(1, kField);  // every aircraft is below 2,500 ft
  };
  std::vector<double> micros = gf_warmUp(feed);
  for (auto _ : state) {
    feed(gf_now());
    (void)gf_timedTick(state, micros);
  }
  gf_reportTickTimes(state, micros);
  std::size_t parked = 0;
  for (const LiveAircraft& a : liveAircraft) parked += a.liveState == LiveState::Parked ? 1 : 0;
  state.counters["parked"] = static_cast<double>(parked);
  gf_setTrafficQueueEnabled(false);
  g_parkingActive.store(false);
  gf_clearAi();
  g_parkAirport.assign("");
}

BENCHMARK(BM_AiTickAtTheParkAirport)
    ->Args({300, 500})
    ->UseManualTime()
    ->Iterations(6000)
    ->Unit(benchmark::kMicrosecond);

// The user aircraft's stand, asked at a new position every call (the answer cache never hits).
void BM_StandNameAtPosition(benchmark::State& state) {
  gf_clearAi();
  lf_loadStands(static_cast<int>(state.range(0)));
  g_userOnGround.store(true);
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(state.range(0)))));
  std::vector<GeoPoint> asked;
  for (int k = 0; k < 4096; ++k)
    asked.push_back(GeoPoint{kLat + (k * 37 % (side * 60)) * kMetreLat,
                             kLon + (k * 53 % (side * 60)) * kMetreLat / std::cos(kLat * kDegToRad)});
  std::size_t k = 0;
  std::size_t found = 0;
  (void)gf_standNameAtPosition(asked[0].lat, asked[0].lon);  // the index is built once per stand list
  for (auto _ : state) {
    const GeoPoint& at = asked[++k % asked.size()];
    const std::string name = gf_standNameAtPosition(at.lat, at.lon);
    found += name.empty() ? 0 : 1;
    benchmark::DoNotOptimize(name);
  }
  state.counters["found_share"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
  g_userOnGround.store(false);
  gf_clearAi();
}

BENCHMARK(BM_StandNameAtPosition)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
