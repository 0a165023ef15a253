// The static parking planner and the parking renewal on a large park airport: 100, 500 or 2,000
// stands 40 m apart in rows (neighbours overlap), 30 learned uses per stand (a third of them soft)
// spread over the week, "MAX_FIT" 47, "WEEK" and "PARK_SOFT" on, live callsigns three for every
// five stands of which a tenth name a learned use. Both run on the main-loop thread in one tick,
// so each should stay within 5 ms at 2,000 stands. The wanted share is 30 % (the default) or 100 %
// (never reached: both passes search all 48 half hours, the worst case). The renewal judges static
// aircraft in the simulator at three stands in ten.
//
// Each row also times the same work at 100 stands in the same iterations and shows baseline_ms and
// per_stand_vs_100: (time per stand at this size) / (time per stand at 100 stands); a form that
// grows linearly with the stands stays near 1. The 2,000-stand airport's uses (about 11 MB) do
// not stay in the caches from one run to the next, and the 100-stand run after it starts cold as
// well: that is why the baseline is timed next to each row rather than once. With repetitions the
// least of them ("_min") shows the work with the least interference from a busy machine.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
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

constexpr int kOptionsPerStand = 30;
constexpr int kStandsPerRow = 25;
constexpr double kSpacingMetres = 40;
constexpr double kLatPerMetre = 1.0 / 111194.9;
constexpr double kLat = 47.0;
constexpr double kLon = 8.0;
constexpr DaySlot kNow = gf_makeDaySlot(3, 20);
const char* const kTypes[] = {"A320", "B738", "B77W", "E190"};
// The stand count every row is compared with.
constexpr int kBaselineStands = 100;

void lf_buildAirport(int standCount, std::int32_t percentage) {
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
  std::vector<ParkPosition> stands(static_cast<std::size_t>(standCount));
  for (int i = 0; i < standCount; ++i) {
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
  const int liveCallsigns = standCount * 3 / 5;
  for (int i = 0; i < liveCallsigns; ++i)
    g_liveCallsigns.insert(i % 10 == 0 ? fmt::format("BEN{}", i * 37) : fmt::format("LIV{}", i));
  g_nowSlot.store(kNow);
}

void lf_placeStatics() {
  staticAircraft.clear();
  const int statics = static_cast<int>(g_parkPositions.size()) * 3 / 10;
  for (int i = 0; i < statics; ++i) {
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
    a.hexId = HexId{static_cast<std::uint32_t>(i)};
    a.objectId = ObjectId{static_cast<std::uint32_t>(1000 + i)};
    staticAircraft.push_back(std::move(a));
  }
}

void lf_resetStatics() {
  for (AiAircraft& a : staticAircraft) a.objectState = AiObjectState::InSimulator;
  removeQueue.clear();
}

void lf_clearAirport() {
  staticAircraft.clear();
  plannedStatics.clear();
  removeQueue.clear();
  g_parkPositions.clear();
}

void lf_plan() { lf_calculatePlan(kNow); }
// With repetitions, the least of them: on a busy machine the figure nearest the work itself.
double lf_least(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
void lf_renew() { lf_adjustParking(kNow); }

// An airport held aside while the other one is in the engine's lists.
struct HeldAirport {
  std::vector<ParkPosition> stands;
  std::vector<AiAircraft> statics;
  std::unordered_set<std::string> liveCallsigns;
};

void lf_swapAirport(HeldAirport& held) {
  std::swap(held.stands, g_parkPositions);
  std::swap(held.statics, staticAircraft);
  std::swap(held.liveCallsigns, g_liveCallsigns);
}

// Times `work` at the row's size and, in every iteration just before it, at the baseline's size,
// so that both see the same load of the machine; the counters give the per-stand cost against the
// baseline's.
template <typename Setup, typename Work>
void lf_scalingRow(benchmark::State& state, bool withStatics, Setup setup, Work work) {
  const int standCount = static_cast<int>(state.range(0));
  const auto percentage = static_cast<std::int32_t>(state.range(1));
  auto build = [&](int stands) {
    lf_buildAirport(stands, percentage);
    if (withStatics) lf_placeStatics();
    else staticAircraft.clear();
  };
  HeldAirport baselineAirport;
  build(kBaselineStands);
  lf_swapAirport(baselineAirport);
  build(standCount);
  double total = 0;
  double baseline = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lf_swapAirport(baselineAirport);
    setup();
    auto start = std::chrono::steady_clock::now();
    work();
    baseline += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lf_swapAirport(baselineAirport);
    setup();
    state.ResumeTiming();
    start = std::chrono::steady_clock::now();
    work();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(plannedStatics.data());
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["baseline_ms"] = baseline / runs * 1e3;
  state.counters["per_stand_vs_100"] = (total / standCount) / (baseline / kBaselineStands);
  state.counters["planned"] = static_cast<double>(plannedStatics.size());
  state.counters["removed"] = static_cast<double>(g_staticRemovals.size());
  lf_clearAirport();
}

// The rows both figures are taken at: stands and uses a stand, the least of the repetitions shown.
void lf_scalingRows(benchmark::internal::Benchmark* b) {
  b->Args({500, 30})->Args({100, 100})->Args({500, 100})->Args({2000, 100});
  b->ComputeStatistics("min", lf_least)->Unit(benchmark::kMillisecond);
}

void BM_StaticPlanner(benchmark::State& state) {
  // The planner's figures are taken without statics, as after a park airport was loaded.
  lf_scalingRow(
      state, false, [] { staticAircraft.clear(); }, lf_plan);
}
BENCHMARK(BM_StaticPlanner)->Apply(lf_scalingRows);

void BM_ParkingRenewal(benchmark::State& state) { lf_scalingRow(state, true, lf_resetStatics, lf_renew); }
BENCHMARK(BM_ParkingRenewal)->Apply(lf_scalingRows);

}  // namespace

BENCHMARK_MAIN();
