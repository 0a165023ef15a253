// End-to-end scenarios of the AI engine in the stepped world: live flights fed as RealTraffic
// lines become AI aircraft in the simulated simulator, fly behind their reports, land and take
// off. Every scenario checks the invariants of every tick (EngineWatch).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/geo.h"
#include "links/sim_ids.h"
#include "tests/support/stepped_checks.h"
#include "tests/support/stepped_world.h"
#include "traffic/ai_engine.h"

namespace kvt::test {
namespace {

constexpr double kUserLat = 47.0;
constexpr double kUserLon = 8.0;
constexpr double kNmPerDegreeLat = 60.0;

int lf_count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

[[maybe_unused]] std::vector<SimEventSent> lf_eventsOf(SimWorld& sim, std::uint32_t objectId, const std::string& name) {
  std::vector<SimEventSent> out;
  for (const SimEventSent& e : sim.eventsSent())
    if (e.objectId == objectId && e.name == name) out.push_back(e);
  return out;
}

const LiveAircraft* lf_live(std::uint32_t hexId) {
  for (const LiveAircraft& a : liveAircraft)
    if (a.hexId == hexId) return &a;
  return nullptr;
}

// A straight flight at a constant altitude and speed through the given points.
ScriptFlight lf_cruise(std::uint32_t hex, const std::string& callsign, const std::string& type, ScriptPoint from,
                       double trackDeg, double speedKt, double seconds) {
  ScriptFlight f;
  f.hexId = hex;
  f.callsign = callsign;
  f.type = type;
  f.registration = "HB-" + callsign.substr(0, 3);
  f.origin = "LSZH";
  f.destination = "EDDF";
  from.trackDeg = trackDeg;
  from.groundSpeedKt = speedKt;
  f.points.push_back(from);
  f.points.push_back(gf_pointAfter(from, trackDeg, speedKt, seconds));
  return f;
}

class Scenario : public ::testing::Test {
 protected:
  void run(SteppedWorld& world, double seconds) {
    world.run(seconds, [this](SteppedWorld& w) { watch.check(w); });
  }
  void expectClean() {
    for (const std::string& f : watch.faults) ADD_FAILURE() << f;
  }
  EngineWatch watch;
};

TEST_F(Scenario, OverflightCrossingTheRangeIsCreatedHighFliesAndGoesAtTheRangeEdge) {
  SteppedWorld world;
  // 10 nm west of the user at FL350, 480 kt east: it leaves the 40-nm range after 50 nm.
  ScriptPoint start{0, kUserLat, kUserLon - 10.0 / (kNmPerDegreeLat * std::cos(kUserLat * kDegToRad)), 35000};
  world.addFlight(lf_cruise(4000001, "SWR100", "B77W", start, 90, 480, 420));
  run(world, 480);
  expectClean();

  const std::string log = world.log();
  EXPECT_EQ(watch.creationTicks.size(), 1u);
  EXPECT_EQ(watch.removalTicks.size(), 1u) << "removed once at its last report";
  EXPECT_TRUE(liveAircraft.empty()) << "the record goes with its object";
  const auto phases = watch.states[4000001];
  ASSERT_FALSE(phases.empty());
  EXPECT_EQ(phases.front(), kLiveNew);
  EXPECT_NE(std::find(phases.begin(), phases.end(), kLiveAirborne), phases.end());
  EXPECT_GT(watch.ticksInSimulator, 30000);
  EXPECT_EQ(lf_count(log, "===> "), 0) << log;
}

TEST_F(Scenario, FlightWhoseReportsStopIsExtrapolatedThenRemoved) {
  SteppedWorld world;
  ScriptPoint start{0, kUserLat - 0.1, kUserLon, 12000};
  world.addFlight(lf_cruise(4000002, "DLH4AB", "A320", start, 0, 300, 60));
  std::uint32_t objectId = 0;
  std::int64_t lastReportTick = 0;
  std::int32_t maxExtrapolations = 0;
  world.run(200, [&](SteppedWorld& w) {
    watch.check(w);
    if (const LiveAircraft* a = lf_live(4000002)) {
      if (a->objectId != 0) objectId = a->objectId;
      if (a->extrapolationCount > 0 && lastReportTick == 0) lastReportTick = w.steps();
      maxExtrapolations = std::max(maxExtrapolations, a->extrapolationCount);
    }
  });
  expectClean();
  ASSERT_NE(objectId, 0u);
  EXPECT_EQ(maxExtrapolations, 8) << "eight reports 8 s apart";
  ASSERT_EQ(watch.removalTicks.size(), 1u);
  const double extrapolatedSeconds = static_cast<double>(watch.removalTicks[0] - lastReportTick) / 100.0;
  EXPECT_NEAR(extrapolatedSeconds, 64, 3);
  EXPECT_TRUE(liveAircraft.empty());
}

}  // namespace
}  // namespace kvt::test
