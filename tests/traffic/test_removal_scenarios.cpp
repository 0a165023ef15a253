// End-to-end runs of the rules that take live aircraft out, in the stepped world: the live limit
// set in the window, a lost RealTraffic link, and the user aircraft on the ground and in the air.
// Every run checks the invariants of every tick (EngineWatch).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "app/window_requests.h"
#include "core/geo.h"
#include "core/settings_keys.h"
#include "links/rt_state.h"
#include "links/sim_user_aircraft.h"
#include "tests/support/scenario_flights.h"
#include "tests/support/stepped_checks.h"
#include "tests/support/stepped_world.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt::test {
namespace {

double lf_userDistanceNm(const LiveAircraft& a) {
  const UserAircraftState& u = g_userAircraft;
  return GeoPoint{u.latitude, u.longitude}.distanceNm(a.at());
}

std::set<std::string> lf_inSimulator() {
  std::set<std::string> out;
  for (const LiveAircraft& a : liveAircraft)
    if (a.objectState == AiObjectState::InSimulator) out.insert(a.identity.callsign);
  return out;
}

std::set<std::string> lf_simulatorTails(SimWorld& sim) {
  std::set<std::string> out;
  for (const SimObject& o : sim.aiObjects())
    if (o.ours) out.insert(o.atcId);
  return out;
}

class RemovalScenario : public ::testing::Test {
 protected:
  void expectClean() {
    for (const std::string& f : watch.faults) ADD_FAILURE() << f;
  }
  EngineWatch watch;
};

TEST_F(RemovalScenario, MaxLiveSetInTheWindowKeepsTheNearestTenAndNewFlightsReplaceOnlyFartherOnes) {
  SteppedConfig config;
  config.window = true;
  SteppedWorld world(config);
  // Twelve flights side by side flying north: their order by distance from the user never changes.
  for (int i = 1; i <= 12; ++i)
    world.addFlight(
        gf_straightFlight(4200000 + i, fmt::format("MX{:02}", i), gf_nmFromUser(-8, 2.0 * i), 8000, 0, 200, 0, 400));
  world.run(60, [&](SteppedWorld& w) { watch.check(w); });
  ASSERT_EQ(lf_inSimulator().size(), 12u);

  // MAX_LIVE 10 confirmed in the window: the window only hands the change to the main loop.
  world.enter(g_maxLive, "10");
  EXPECT_EQ(g_maxLive.value(), 10);
  EXPECT_TRUE(g_applyMaxLiveRequest.load());
  std::size_t mostInSimulator = 0, mostObjects = 0;
  bool farCreated = false;
  auto limitWatch = [&](SteppedWorld& w) {
    watch.check(w);
    mostInSimulator = std::max(mostInSimulator, lf_inSimulator().size());
    mostObjects = std::max(mostObjects, lf_simulatorTails(w.sim()).size());
    const LiveAircraft* far = gf_findLiveByHexId(HexId{4200101});
    farCreated = farCreated || (far != nullptr && far->objectState != AiObjectState::NotCreated);
  };
  world.run(1.5, [&](SteppedWorld& w) { watch.check(w); });  // served by the next per-second step
  EXPECT_FALSE(g_applyMaxLiveRequest.load());
  world.run(10, limitWatch);
  std::set<std::string> nearest;
  for (int i = 1; i <= 10; ++i) nearest.insert(fmt::format("MX{:02}", i));
  EXPECT_EQ(lf_inSimulator(), nearest) << "the two farthest go";
  EXPECT_EQ(lf_simulatorTails(world.sim()), nearest);

  // A flight nearer than the farthest replaces it; one farther than all is not shown.
  world.addFlight(gf_straightFlight(4200100, "NEAR", gf_nmFromUser(-4, 1), 8000, 0, 200, 72, 300));
  world.addFlight(gf_straightFlight(4200101, "FAR", gf_nmFromUser(-4, 30), 8000, 0, 200, 72, 300));
  world.run(60, limitWatch);
  std::set<std::string> expected = nearest;
  expected.erase("MX10");
  expected.insert("NEAR");
  EXPECT_EQ(lf_inSimulator(), expected);
  EXPECT_EQ(lf_simulatorTails(world.sim()), expected);
  EXPECT_LE(mostInSimulator, 10u);
  EXPECT_LE(mostObjects, 10u) << "a removal reaches the simulator before the creation that replaces it";
  EXPECT_FALSE(farCreated) << "the flight farther than all is given up";
  expectClean();
}

TEST_F(RemovalScenario, BlockedCallsignConfirmedInTheWindowTakesThatFlightOutForGood) {
  SteppedConfig config;
  config.window = true;
  SteppedWorld world(config);
  world.addFlight(gf_straightFlight(4250001, "BLK1", gf_nmFromUser(-8, 4), 8000, 0, 200, 0, 200));
  world.addFlight(gf_straightFlight(4250002, "KEEP1", gf_nmFromUser(-8, 6), 8000, 0, 200, 0, 200));
  world.run(40, [&](SteppedWorld& w) { watch.check(w); });
  ASSERT_EQ(lf_inSimulator(), (std::set<std::string>{"BLK1", "KEEP1"}));
  // The callsign confirmed in the window: it stores the callsign and hands the removal to the main loop.
  world.enter(g_blockCallsign, "blk1");
  EXPECT_EQ(g_blockCallsign.value(), "BLK1");
  EXPECT_TRUE(g_blockCallsignRequest.load());
  bool createdAgain = false;
  world.run(60, [&](SteppedWorld& w) {
    watch.check(w);
    const LiveAircraft* a = gf_findLiveByHexId(HexId{4250001});
    createdAgain = createdAgain || (a != nullptr && a->objectState == AiObjectState::CreationQueued);
  });
  EXPECT_FALSE(g_blockCallsignRequest.load());
  EXPECT_EQ(lf_inSimulator(), (std::set<std::string>{"KEEP1"}));
  EXPECT_EQ(lf_simulatorTails(world.sim()), (std::set<std::string>{"KEEP1"}));
  EXPECT_FALSE(createdAgain) << "a blocked callsign is not placed again";
  expectClean();
}

TEST_F(RemovalScenario, LostRealTrafficLinkTakesEveryLiveAircraftOutWithoutSkippingOne) {
  SteppedConfig config;
  config.realTraffic = true;  // RealTraffic on this PC, connected to the program from the start
  SteppedWorld world(config);
  // Flights started every few seconds, so that at the loss some are in the simulator, some are
  // being created and one has not been placed yet. Their lines end with the link.
  const std::vector<double> starts{0, 6, 12, 18, 24, 29.2, 29.6, 30.0, 30.4, 45};
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const double t0 = starts[i];
    world.addFlight(gf_straightFlight(4300000 + static_cast<std::uint32_t>(i), fmt::format("LL{:02}", i),
                                      gf_nmFromUser(-10, 3.0 * static_cast<double>(i) - 12), 7000, 0, 180, t0,
                                      60 - t0));
  }
  std::map<HexId, AiObjectState> before;
  std::map<HexId, AiObjectState> atLoss;
  std::set<HexId> erasedAtLoss, removeWhenCreatedAtLoss;
  bool lossSeen = false;
  auto snapshot = [&] {
    before.clear();
    for (const LiveAircraft& a : liveAircraft) before[a.hexId] = a.objectState;
  };
  world.run(60, [&](SteppedWorld& w) {
    watch.check(w);
    snapshot();
  });
  ASSERT_TRUE(g_rtLinkUp.load()) << world.log();
  world.dropRealTraffic();  // the next position line to RealTraffic finds the link gone
  world.run(40, [&](SteppedWorld& w) {
    watch.check(w);
    if (lossSeen) return;
    if (g_rtLinkUp.load()) return snapshot();
    lossSeen = true;
    for (const LiveAircraft& a : liveAircraft) {
      atLoss[a.hexId] = a.objectState;
      if (a.erase) erasedAtLoss.insert(a.hexId);
      if (a.removeWhenCreated) removeWhenCreatedAtLoss.insert(a.hexId);
    }
  });
  ASSERT_TRUE(lossSeen) << world.log();

  int inSimulator = 0, creating = 0, waiting = 0;
  for (const auto& [hex, state] : before) {
    ASSERT_TRUE(atLoss.count(hex)) << gf_idValue(hex) << " vanished during the walk";
    const AiObjectState now = atLoss[hex];
    switch (state) {
      case AiObjectState::InSimulator:
        ++inSimulator;
        EXPECT_EQ(now, AiObjectState::RemovalRequested) << gf_idValue(hex);
        break;
      case AiObjectState::CreationQueued:
        ++creating;
        EXPECT_TRUE(now == AiObjectState::RemovalRequested || erasedAtLoss.count(hex) ||
                    removeWhenCreatedAtLoss.count(hex))
            << gf_idValue(hex) << " still on its way into the simulator";
        break;
      case AiObjectState::NotCreated:
        ++waiting;
        EXPECT_EQ(now, AiObjectState::NotCreated) << gf_idValue(hex) << ": not placed yet, it stays";
        EXPECT_FALSE(erasedAtLoss.count(hex)) << gf_idValue(hex);
        break;
      default: break;
    }
  }
  EXPECT_GE(inSimulator, 5);
  EXPECT_GE(creating, 1);
  EXPECT_GE(waiting, 1);
  // Every object of a flight known before the loss has left the simulator.
  std::set<std::string> leftOver = lf_simulatorTails(world.sim());
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) EXPECT_FALSE(leftOver.count(fmt::format("LL{:02}", i))) << i;
  for (const LiveAircraft& a : liveAircraft)
    EXPECT_TRUE(a.hexId == HexId{4300009} || before.count(a.hexId) == 0) << a.identity.callsign << " left in the list";
  const std::string log = world.log();
  EXPECT_NE(log.find("RealTraffic connected\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" RealTraffic gone? Wait for RealTraffic to re-connect ...\n"), std::string::npos) << log;
  expectClean();
}

TEST_F(RemovalScenario, UserAircraftOnTheGroundRemovesTheTaxiingAircraftComingTooNear) {
  SteppedWorld world;  // the user aircraft's A320 has a half wingspan of 17.9 m in the data base
  ASSERT_GT(g_userHalfWingspan.load(), 0.0);
  // 900 m west of the user, taxiing east at 15 kt, passing 15 m north of it.
  const double north = 15.0 / 1852.0;
  ScriptFlight f = gf_straightFlight(4400001, "TAXI1", gf_nmFromUser(north, -900.0 / 1852.0), 0, 90, 15, 0, 200);
  for (ScriptPoint& p : f.points) p.altitudeFt = kField;
  world.addFlight(f);
  std::int64_t nearStep = -1, removedStep = -1;
  std::uint32_t removedObject = 0;
  world.run(260, [&](SteppedWorld& w) {
    watch.check(w);
    const LiveAircraft* a = gf_findLiveByHexId(HexId{4400001});
    if (a == nullptr || removedStep >= 0) return;
    if (a->objectState == AiObjectState::RemovalRequested) {
      removedStep = w.steps();
      removedObject = gf_idValue(a->objectId);
      return;
    }
    const double limit = 1.1 * (g_userHalfWingspan.load() + a->halfWingspan);
    if (nearStep < 0 && a->objectState == AiObjectState::InSimulator && a->onGround && lf_userDistanceNm(*a) <= limit)
      nearStep = w.steps();
  });
  ASSERT_GE(nearStep, 0) << "the aircraft never came near the user";
  ASSERT_GE(removedStep, 0) << "the aircraft was not removed";
  EXPECT_LE(removedStep - nearStep, 101) << "removed within a second of coming too near";
  EXPECT_FALSE(world.sim().object(removedObject).has_value()) << "its object left the simulator";
  expectClean();
}

TEST_F(RemovalScenario, UserAircraftInTheAirRemovesTheAircraftFlyingAtIt) {
  SteppedConfig config;
  config.userAltitudeFt = 6000;
  SteppedWorld world(config);
  // 12 nm east of the user at its altitude, flying straight at it.
  world.addFlight(gf_straightFlight(4500001, "HEAD1", gf_nmFromUser(0, 12), 6000, 270, 240, 0, 200));
  // A flight crossing well north of the user stays.
  world.addFlight(gf_straightFlight(4500002, "CROSS", gf_nmFromUser(3, 12), 6000, 270, 240, 0, 200));
  double removedAtNm = -1;
  bool crossingRemoved = false;
  world.run(200, [&](SteppedWorld& w) {
    watch.check(w);
    for (const LiveAircraft& a : liveAircraft) {
      if (a.objectState != AiObjectState::RemovalRequested) continue;
      if (a.hexId == HexId{4500001} && removedAtNm < 0) removedAtNm = lf_userDistanceNm(a);
      if (a.hexId == HexId{4500002}) crossingRemoved = true;
    }
  });
  ASSERT_GE(removedAtNm, 0) << "the aircraft flying at the user was not removed";
  EXPECT_LE(removedAtNm, 4.0);
  EXPECT_GE(removedAtNm, 4.0 - 240.0 / 3600.0 * 1.5) << "removed within a second of coming within 4 nm";
  EXPECT_FALSE(crossingRemoved);
  expectClean();
}

}  // namespace
}  // namespace kvt::test
