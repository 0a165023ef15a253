// The once-a-second check of taxiing live aircraft against the static aircraft in their way at hub
// scale: 1,000 static aircraft at the stands of a hub's aprons and 1,000 live aircraft taxiing on
// the taxiways between the stand rows, every one of them moved since its last check. Nobody is in
// anybody's way, so every pass does the same work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>

#include "core/geo.h"
#include "core/settings_keys.h"
#include "links/sim_queues.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace {

using namespace kvt;

constexpr double kHubLat = 47.45;
constexpr double kHubLon = 8.55;
constexpr int kRows = 20;              // stand rows
constexpr int kStandsPerRow = 50;      // 1,000 stands
constexpr double kStandPitchM = 50.0;  // stands along a row
constexpr double kRowPitchM = 100.0;   // rows apart; a taxiway midway between two rows
constexpr double kLargeHalfSpanM = 17.9;
constexpr double kLightHalfSpanM = 5.5;

GeoPoint lf_at(double northM, double eastM) {
  return GeoPoint{kHubLat + northM / kMetresPerDegreeLat,
                  kHubLon + eastM / (kMetresPerDegreeLat * std::cos(kHubLat * kDegToRad))};
}

void lf_hub() {
  g_logKey.assign(false);
  gf_clearAi();
  gf_initAiContainers();
  gf_reserveSimQueues();
  std::uint32_t n = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int k = 0; k < kStandsPerRow; ++k, ++n) {
      AiAircraft s;
      s.hexId = HexId{30000 + n};
      s.identity.callsign = "S" + std::to_string(n) + "*";
      s.identity.type = "A320";
      s.halfWingspan = (n % 4 == 0 ? kLightHalfSpanM : kLargeHalfSpanM) / 1852.0;
      s.objectState = AiObjectState::InSimulator;
      s.objectId = ObjectId{50000 + n};
      const GeoPoint at = lf_at(row * kRowPitchM, k * kStandPitchM);
      s.standLatitude = at.lat;
      s.standLongitude = at.lon;
      staticAircraft.push_back(std::move(s));
      LiveAircraft a;
      a.hexId = HexId{20000 + n};
      a.identity.callsign = "L" + std::to_string(n);
      a.identity.type = "A320";
      a.halfWingspan = kLargeHalfSpanM / 1852.0;
      a.objectState = AiObjectState::InSimulator;
      a.objectId = ObjectId{100 + n};
      a.onGround = true;
      a.liveState = n % 10 == 0 ? LiveState::Parking : LiveState::Taxi;
      const GeoPoint on = lf_at(row * kRowPitchM + kRowPitchM / 2, k * kStandPitchM + kStandPitchM / 2);
      a.position.latitude = on.lat;
      a.position.longitude = on.lon;
      liveAircraft.push_back(std::move(a));
    }
  }
  gf_liveListChanged();
}

void BM_CollisionsLiveParked(benchmark::State& state) {
  lf_hub();
  for (auto _ : state) {
    state.PauseTiming();
    for (LiveAircraft& a : liveAircraft) a.collisionCheckLat = std::numeric_limits<double>::quiet_NaN();
    state.ResumeTiming();
    gf_collisionsLiveParked();
  }
  state.counters["live"] = static_cast<double>(liveAircraft.size());
  state.counters["static"] = static_cast<double>(staticAircraft.size());
  state.counters["removed"] = static_cast<double>(removeQueue.size());
  gf_clearAi();
}
BENCHMARK(BM_CollisionsLiveParked)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
