// End-to-end runs of the limits at load in the stepped world: the live limit against flights that
// keep coming, a crowd of flights whose creations all fall due at once, a creation the simulator
// answers late, and a standing flight that the limit cannot make room for. Every run checks the
// invariants of every tick (EngineWatch).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "core/geo.h"
#include "links/traffic_queue.h"
#include "tests/support/scenario_flights.h"
#include "tests/support/stepped_checks.h"
#include "tests/support/stepped_world.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt::test {
namespace {

// Seconds a report waits before it is due.
constexpr double kReplayDelayS = kTrafficDelayTicks / 100.0;

bool lf_ours(const std::string& callsign, const std::string& prefix) { return callsign.rfind(prefix, 0) == 0; }

// The scenario's objects in the simulator.
std::size_t lf_objects(SimWorld& sim, const std::string& prefix) {
  std::size_t n = 0;
  for (const SimObject& o : sim.aiObjects()) n += o.ours && lf_ours(o.atcId, prefix) ? 1 : 0;
  return n;
}

// The scenario's records whose creation is under way or that are in the simulator.
std::size_t lf_createdOrUnderWay(const std::string& prefix) {
  std::size_t n = 0;
  for (const LiveAircraft& a : liveAircraft)
    n += lf_ours(a.identity.callsign, prefix) &&
                 (a.objectState == AiObjectState::CreationQueued || a.objectState == AiObjectState::InSimulator)
             ? 1
             : 0;
  return n;
}

// Creations the simulator has not answered yet: waiting in the engine or with the simulator link.
std::size_t lf_unanswered() {
  std::size_t n = 0;
  for (const LiveAircraft& a : liveAircraft)
    n += a.objectState == AiObjectState::CreationQueued && a.objectId == kNoObject ? 1 : 0;
  return n;
}

class LimitScenario : public ::testing::Test {
 protected:
  void expectClean() {
    for (const std::string& f : watch.faults) ADD_FAILURE() << f;
  }
  EngineWatch watch;
};

TEST_F(LimitScenario, ThirtyFlightsStartingApartNeverMakeMoreThanMaxLive) {
  SteppedConfig config;
  config.settings = {{"MAX_LIVE", "10"}};
  SteppedWorld world(config);
  // Each flight starts 1.5 s after the one before and nearer to the user than it, so the later
  // ones keep replacing the farthest.
  for (int i = 0; i < 30; ++i)
    world.addFlight(gf_straightFlight(4600000 + static_cast<std::uint32_t>(i), fmt::format("LM{:02}", i),
                                      gf_nmFromUser(-3, 25 - 0.7 * i), 9000 + 100.0 * i, 0, 250, 1.5 * i, 150));
  std::size_t mostObjects = 0, mostRecords = 0, shown = 0;
  std::int64_t ticksOver = 0;
  world.run(110, [&](SteppedWorld& w) {
    watch.check(w);
    const std::size_t objects = lf_objects(w.sim(), "LM");
    const std::size_t records = lf_createdOrUnderWay("LM");
    mostObjects = std::max(mostObjects, objects);
    mostRecords = std::max(mostRecords, records);
    ticksOver += objects > 10 || records > 10 ? 1 : 0;
    shown = std::max(shown, objects);
  });
  EXPECT_LE(mostObjects, 10u) << ticksOver << " ticks over the limit";
  EXPECT_LE(mostRecords, 10u) << ticksOver << " ticks over the limit";
  EXPECT_EQ(shown, 10u) << "the limit is used";
  EXPECT_GE(watch.removalTicks.size(), 5u) << "nearer newcomers replaced farther ones";
  expectClean();
}

TEST_F(LimitScenario, HundredFlightsAtOnceAreCreatedInABoundedBacklogFromTheirNewestReports) {
  SteppedWorld world;
  std::map<HexId, ScriptFlight> flights;
  for (int i = 0; i < 100; ++i) {
    // A ring of ten by ten: 4 to 13 nm out, every 36 degrees, flying round the user.
    const double r = 4 + i / 10;
    const double bearing = 36.0 * (i % 10) + 3.6 * (i / 10);
    const GeoPoint at = gf_nmFromUser(r * std::cos(bearing * kDegToRad), r * std::sin(bearing * kDegToRad));
    ScriptFlight f = gf_straightFlight(4700000 + static_cast<std::uint32_t>(i), fmt::format("HB{:03}", i), at,
                                       6000 + 100.0 * i, std::fmod(bearing + 90, 360), 250, 0, 150);
    flights.emplace(f.hexId, f);
    world.addFlight(std::move(f));
  }
  std::size_t mostUnanswered = 0;
  double worstStartLagNm = 0;
  std::string worstStart;
  std::map<HexId, bool> started;
  // Two creations a second: the last of them about 50 s after the first.
  world.runUntil([&] { return started.size() == flights.size(); }, 120,
                 [&](SteppedWorld& w) {
                   watch.check(w);
                   mostUnanswered = std::max(mostUnanswered, lf_unanswered());
                   for (const LiveAircraft& a : liveAircraft) {
                     if (a.objectState != AiObjectState::InSimulator || started[a.hexId]) continue;
                     started[a.hexId] = true;
                     // Where its flight was a replay delay ago: where the aircraft should be.
                     const ScriptPoint due = gf_sampleFlight(flights.at(a.hexId), w.scriptSeconds() - kReplayDelayS);
                     const double lag = a.at().distanceNm(GeoPoint{due.latitude, due.longitude});
                     if (lag > worstStartLagNm) {
                       worstStartLagNm = lag;
                       worstStart = fmt::format("{} at {:.1f} s", a.identity.callsign, w.scriptSeconds());
                     }
                   }
                 });
  EXPECT_EQ(started.size(), 100u) << "every flight is shown";
  EXPECT_LE(mostUnanswered, 11u) << "more than 10 waiting creations hold new flights back";
  // Created at its newest due report, an aircraft starts at most a report spacing behind (4 s: the
  // intake drops the straight-line reports between) and the 2.2 s of the answer and the settling.
  constexpr double kStartLagS = 7;
  EXPECT_LT(worstStartLagNm, 250 * kStartLagS / 3600) << worstStart;
  expectClean();
}

TEST_F(LimitScenario, ACreationTheSimulatorAnswersLateStartsAtItsNewestReport) {
  SteppedConfig config;
  config.creationLatencyFrames = 1500;  // 15 s
  SteppedWorld world(config);
  const ScriptFlight flight = gf_straightFlight(4750001, "SLOW1", gf_nmFromUser(-10, 3), 9000, 0, 250, 0, 150);
  world.addFlight(flight);
  double startLagNm = -1;
  world.run(80, [&](SteppedWorld& w) {
    watch.check(w);
    const LiveAircraft* a = gf_findLiveByHexId(flight.hexId);
    if (startLagNm >= 0 || a == nullptr || a->objectState != AiObjectState::InSimulator) return;
    const ScriptPoint due = gf_sampleFlight(flight, w.scriptSeconds() - kReplayDelayS);
    startLagNm = a->at().distanceNm(GeoPoint{due.latitude, due.longitude});
  });
  ASSERT_GE(startLagNm, 0) << "created";
  // At most a report spacing (4 s) and the settling (2 s) behind, not the 15 s of the answer.
  constexpr double kStartLagS = 7;
  EXPECT_LT(startLagNm, 250 * kStartLagS / 3600);
  expectClean();
}

TEST_F(LimitScenario, StandingFlightWithoutAStandAtTheLimitRemovesNobody) {
  SteppedConfig config;
  config.settings = {{"MAX_LIVE", "3"}};
  config.userLatitude = kUserLat + 0.03;  // parked 1.8 nm north of the field's reference point
  SteppedWorld world(config);
  for (int i = 0; i < 3; ++i)
    world.addFlight(gf_straightFlight(4800000 + static_cast<std::uint32_t>(i), fmt::format("SL{}", i),
                                      gf_nmFromUser(-8, 4.0 * i - 4), 7000, 0, 150, 0, 240));
  // Standing still on the field, 1.8 nm from the user (nearer than all three), no stand within reach.
  world.addFlight(gf_straightFlight(4800010, "SLSTAND", gf_nmFromUser(0, 0.3), 0, 0, 0, 20, 220));
  world.run(40, [&](SteppedWorld& w) { watch.check(w); });
  ASSERT_EQ(lf_createdOrUnderWay("SL"), 3u);
  const std::size_t removalsBefore = watch.removalTicks.size();
  bool standingCreated = false;
  world.run(160, [&](SteppedWorld& w) {
    watch.check(w);
    const LiveAircraft* s = gf_findLiveByHexId(HexId{4800010});
    standingCreated = standingCreated || (s != nullptr && s->objectState != AiObjectState::NotCreated);
  });
  EXPECT_EQ(watch.removalTicks.size(), removalsBefore) << "nobody makes room for a flight that is not placed";
  EXPECT_EQ(lf_objects(world.sim(), "SL"), 3u);
  EXPECT_FALSE(standingCreated) << "a standing flight off the stands waits until it moves";
  expectClean();
}

}  // namespace
}  // namespace kvt::test
