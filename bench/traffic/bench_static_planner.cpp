// The static parking planner and the parking renewal on a large park airport: 500 stands 40 m
// apart in rows (neighbours overlap), 30 learned uses per stand (a third of them soft) spread over
// the week, "MAX_FIT" 47, "WEEK" and "PARK_SOFT" on, 300 live callsigns of which a tenth name a
// learned use. Both run on the main-loop thread in one tick, so each should stay within 20 ms.
// The wanted share is 30 % (the default) or 100 % (never reached: both passes search all 48 half
// hours, the worst case). The renewal judges 150 static aircraft in the simulator.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <random>
#include <vector>

#include "airports/park_airports.h"
#include "core/day_slot.h"
#include "core/settings_keys.h"
#include "refdata/dbase.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/static_parking.h"

namespace {

using namespace kvt;

constexpr int kStands = 500;
constexpr int kOptionsPerStand = 30;
constexpr int kLiveCallsigns = 300;
constexpr int kStatics = 150;
constexpr int kStandsPerRow = 25;
constexpr double kSpacingMetres = 40;
constexpr double kLatPerMetre = 1.0 / 111194.9;
constexpr double kLat = 47.0;
constexpr double kLon = 8.0;
constexpr DaySlot kNow = gf_makeDaySlot(3, 20);
const char* const kTypes[] = {"A320", "B738", "B77W", "E190"};

void lf_buildAirport(std::int32_t percentage) {
  gf_resetAllParametersToDefaults();
  g_randomKey.assign(false);
  g_maxFit.assign(47);
  g_week.assign(true);
  g_parkSoft.assign(true);
  g_parkingPercentage.assign(percentage);
  for (const char* t : kTypes) {
    g_validModels.insert(t);
    g_largeModels.insert(t);
    g_halfWingspans[t] = 17.0 / 1852.0;
  }
  std::mt19937 random(7);
  std::vector<ParkPosition> stands(kStands);
  for (int i = 0; i < kStands; ++i) {
    ParkPosition& p = stands[static_cast<std::size_t>(i)];
    p.name = fmt::format("S{}", i);
    p.lat = kLat + (i / kStandsPerRow) * 120 * kLatPerMetre;
    p.lon = kLon + (i % kStandsPerRow) * kSpacingMetres * kLatPerMetre / 0.682;
    p.radius = 25.0 * kNmPerMetre;
    for (int k = 0; k < kOptionsPerStand; ++k) {
      StandOption o;
      const int n = i * kOptionsPerStand + k;
      o.airline = "BEN";
      o.type = kTypes[n % 4];
      o.registration = fmt::format("R{}", n % 9000);  // some registrations at two stands
      o.callsign = fmt::format("BEN{}", n);
      if (k % 5 == 0) o.callsign2 = fmt::format("BEN{}D", n);
      o.day = static_cast<std::int32_t>(random() % 7) + 1;
      const int start = static_cast<int>(random() % 46);
      o.slots = HalfHourSet{0b111} << start;
      o.soft = k % 3 == 0;
      o.learned = true;
      o.ordinal = k + 1;
      p.options.push_back(std::move(o));
    }
  }
  lf_numberStands(stands);
  lf_markOverlappingStands(stands);
  g_parkPositions = std::move(stands);
  g_liveCallsigns.clear();
  for (int i = 0; i < kLiveCallsigns; ++i)
    g_liveCallsigns.insert(i % 10 == 0 ? fmt::format("BEN{}", i * 37) : fmt::format("LIV{}", i));
  g_nowSlot.store(kNow);
}

void lf_placeStatics() {
  staticAircraft.clear();
  for (int i = 0; i < kStatics; ++i) {
    const ParkPosition& p = g_parkPositions[static_cast<std::size_t>(i * 3)];
    const StandOption& o = p.options[1];
    AiAircraft a;
    a.identity.airline = o.airline;
    a.identity.type = o.type;
    a.identity.callsign = o.callsign + "*";
    a.identity.callsign2 = o.callsign;
    a.identity.callsign3 = o.callsign2;
    a.standId = p.id;
    a.standLatitude = p.lat;
    a.standLongitude = p.lon;
    a.parkedSince = gf_slotBack(kNow, i % 20);
    a.objectState = AiObjectState::InSimulator;
    a.hexId = static_cast<std::uint32_t>(i);
    a.objectId = static_cast<std::uint32_t>(1000 + i);
    staticAircraft.push_back(std::move(a));
  }
}

void BM_StaticPlanner(benchmark::State& state) {
  lf_buildAirport(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    lf_calculatePlan(kNow);
    benchmark::DoNotOptimize(plannedStatics.data());
  }
  state.counters["planned"] = static_cast<double>(plannedStatics.size());
  plannedStatics.clear();
  g_parkPositions.clear();
}
BENCHMARK(BM_StaticPlanner)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ParkingRenewal(benchmark::State& state) {
  lf_buildAirport(static_cast<std::int32_t>(state.range(0)));
  lf_placeStatics();
  std::size_t removals = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (AiAircraft& a : staticAircraft) a.objectState = AiObjectState::InSimulator;
    removeQueue.clear();
    state.ResumeTiming();
    lf_adjustParking(kNow);
    removals = g_staticRemovals.size();
    benchmark::DoNotOptimize(plannedStatics.data());
  }
  state.counters["removed"] = static_cast<double>(removals);
  state.counters["planned"] = static_cast<double>(plannedStatics.size());
  staticAircraft.clear();
  plannedStatics.clear();
  removeQueue.clear();
  g_parkPositions.clear();
}
BENCHMARK(BM_ParkingRenewal)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
