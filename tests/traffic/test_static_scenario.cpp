// The static parking end to end in the stepped world: the park airport the program chooses and
// loads from its airport file, with its learned uses in its learned file, is filled with static
// aircraft at the creation pace; a live arrival pushes one off its stand; a renewal asked by the
// window keeps and replaces statics as learned; leaving the park airport (the user climbs out)
// takes the statics and the ground traffic but not the airborne, leaves no stand id behind, and
// saves a learned file that still holds every learned use, read again when the user is back;
// "Flush static" empties them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "airports/learned_save.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "app/status_window.h"
#include "app/window_requests.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "links/rt_readers.h"
#include "tests/support/files.h"
#include "tests/support/scenario_airport.h"
#include "tests/support/stepped_checks.h"
#include "tests/support/stepped_world.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/static_parking.h"

namespace kvt::test {
namespace {

// The stepped world's clock starts on Thursday 1 January 2026 at 00:00 UTC: weekday 4, slot 0.
constexpr std::int32_t kThursday = 4;

double lf_lonPerNm() { return 1.0 / (kNmPerDegreeLat * std::cos(kUserLat * kDegToRad)); }

// An A320 lands on runway 090 at the park airport's position, taxis south and stops at `stop`.
ScriptFlight lf_arrivalToStand(ScriptPoint& stop) {
  return gf_scenarioArrivalToStand(kUserLat, kUserLon, kField, stop);
}

// A flight crossing the range at 8000 ft from `t`, for `seconds`.
ScriptFlight lf_overflight(std::uint32_t hex, const std::string& callsign, double t, double seconds) {
  ScriptFlight f;
  f.hexId = HexId{hex};
  f.callsign = callsign;
  f.type = "A320";
  f.registration = "OE" + callsign.substr(3);
  f.origin = "LOWW";
  f.destination = "LFPG";
  ScriptPoint p{t, kUserLat - 0.1, kUserLon - 6 * lf_lonPerNm(), 8000, 250, 90, 0};
  f.points.push_back(p);
  f.points.push_back(gf_pointAfter(p, 90, 250, seconds));
  return f;
}

// stand name -> its learned uses as "callsign day slots" texts.
std::map<std::string, std::multiset<std::string>> lf_learnedUses() {
  std::map<std::string, std::multiset<std::string>> out;
  std::lock_guard lock(g_parkPositionsMutex);
  for (const ParkPosition& p : g_parkPositions)
    for (const StandOption& o : p.options)
      if (o.learned) out[p.name].insert(fmt::format("{} {} {}", o.callsign, o.day, gf_bitset2hours(o.slots)));
  return out;
}

// A learned use of a stand as the learned file holds it.
std::string lf_use(const std::string& airline, const std::string& type, const std::string& reg,
                   const std::string& callsign, std::int32_t day, const std::string& halfHours) {
  return fmt::format("<opt reg=\"{}\" airl=\"{}\" type=\"{}\" day=\"{}\" hh=\"{}\" cs=\"{}\"/>", reg, airline, type,
                     day, halfHours, callsign);
}

const AiAircraft* lf_static(const std::string& name) {
  for (const AiAircraft& a : staticAircraft)
    if (a.identity.callsign == name) return &a;
  return nullptr;
}

std::set<std::string> lf_staticsInSimulator() {
  std::set<std::string> out;
  for (const AiAircraft& a : staticAircraft)
    if (a.objectState == AiObjectState::InSimulator) out.insert(a.identity.callsign);
  return out;
}

TEST(StaticScenario, StaticsArePlacedPushedAsideRenewedLeaveWithTheAirportAndAreFlushed) {
  ScriptPoint stop;
  const ScriptFlight arrival = lf_arrivalToStand(stop);
  // R1, where the arrival stops, holds EZY300 now; G1 and G2 overlap; AUA500 uses G3 at this half
  // hour, DLH200 used it in the last half hour of Wednesday; FDX400 the cargo stand; the helipad
  // stays empty.
  std::vector<ParkPosition> stands{
      gf_scenarioStandNear("R1", stop, -15, 4, 200),  gf_scenarioStandNear("G1", stop, -90, 0, 180),
      gf_scenarioStandNear("G2", stop, -125, 0, 180), gf_scenarioStandNear("G3", stop, -200, 0, 180),
      gf_scenarioStandNear("C1", stop, 0, 90, 270),   gf_scenarioStandNear("H1", stop, 0, -90, 0)};
  stands[0].ramp = true;
  stands[4].cargo = true;
  stands[5].heli = true;
  stands[5].radius = 10 / 1852.0;
  SteppedConfig config;
  config.userLatitude = kUserLat + 0.03;
  config.userLongitude = kUserLon;
  config.parkLatitude = kUserLat;
  config.parkLongitude = kUserLon;
  config.groundAltitudeFt = kField;
  config.stands = stands;
  // The learned file of the airport: every stand's uses, and the parking share of 100 %.
  config.learnedFile = gf_scenarioAirportFileText({}, config.publisher, kField)
                           .substr(0, gf_scenarioAirportFileText({}, config.publisher, kField).find("<parkpositions>"));
  config.learnedFile.insert(config.learnedFile.find("</parameters>"),
                            "<parameter name=\"parking_percentage\" value=\"100\"/>");
  config.learnedFile +=
      "<parkpositions><parkpos id=\"R1\">" + lf_use("EZY", "A320", "GEZXA", "EZY300", kThursday, "0,1") +
      "</parkpos><parkpos id=\"G1\">" + lf_use("SWR", "A320", "HBJXA", "SWR100", kThursday, "0,1,2,3") +
      "</parkpos><parkpos id=\"G2\">" + lf_use("SWR", "A320", "HBJXB", "SWR102", kThursday, "0") +
      "</parkpos><parkpos id=\"G3\">" + lf_use("AUA", "A320", "OEABC", "AUA500", kThursday, "0,1") +
      lf_use("DLH", "B738", "DAIXA", "DLH200", kThursday - 1, "47") + "</parkpos><parkpos id=\"C1\">" +
      lf_use("FDX", "B77W", "N123FE", "FDX400", kThursday, "0,1,2,3") + "</parkpos></parkpositions>\n";
  // The program chooses the park airport when its main loop starts and loads it 16 s later: the
  // traffic comes before that.
  config.awaitParkAirport = false;
  config.window = true;
  SteppedWorld world(config);
  EngineWatch watch;
  const std::function<void(SteppedWorld&)> check = [&](SteppedWorld& w) { watch.check(w); };
  auto run = [&](double seconds) { world.run(seconds, check); };

  world.addFlight(arrival);
  // Live near the airport while the first plan is made, gone long before the renewal.
  world.addFlight(lf_overflight(4000020, "AUA500", 0, 40));
  // Airborne when the park airport is left.
  world.addFlight(lf_overflight(4000021, "SWR900", 900, 300));

  // The preparation collects the live callsigns; the load installs the stands, and the planner
  // plans the statics on the tick after.
  ASSERT_TRUE(world.runUntil([] { return g_parkingActive.load(); }, 30, check)) << world.log();
  const auto learnedAtStart = lf_learnedUses();
  ASSERT_EQ(learnedAtStart.size(), 5u) << world.log();
  EXPECT_TRUE(plannedStatics.empty()) << "the planner has a tick of its own";
  world.run(0.01, check);
  ASSERT_EQ(plannedStatics.size(), 4u) << world.log();
  EXPECT_TRUE(g_parkingBusy.load());
  run(30);
  EXPECT_EQ(lf_staticsInSimulator(), (std::set<std::string>{"EZY300*", "SWR100*", "DLH200*", "FDX400*"}))
      << "AUA500 was live: DLH200 of the half hour before takes G3; G2 next to G1 stays empty";
  EXPECT_FALSE(g_parkingBusy.load()) << "the park-airport step ended the busy state once the plan was placed";
  EXPECT_EQ(lf_static("DLH200*")->parkedSince, gf_makeDaySlot(kThursday - 1, 47));
  const std::vector<std::int64_t> creations = watch.creationTicks;

  // The arrival takes R1: EZY300 makes place for it.
  run(560);
  const LiveAircraft* arrivalRecord = gf_findLiveByHexId(HexId{4000010});
  ASSERT_NE(arrivalRecord, nullptr) << world.log();
  EXPECT_EQ(arrivalRecord->liveState, LiveState::Parked) << world.log();
  EXPECT_EQ(lf_staticsInSimulator(), (std::set<std::string>{"SWR100*", "DLH200*", "FDX400*"}));
  EXPECT_EQ(gf_occurrences(world.log(), "R1      : EZY300*  GEZXA makes place for EZY12AB GEZAB"), 1) << world.log();

  // A most-parked count confirmed in the window asks for a renewal: AUA500 is no longer live and
  // comes back to G3 in DLH200's place.
  world.enter(g_customMaxPark, "50");
  ASSERT_TRUE(g_parkingRenewal.load()) << world.log();
  run(60);
  EXPECT_EQ(lf_staticsInSimulator(), (std::set<std::string>{"SWR100*", "AUA500*", "FDX400*"})) << world.log();
  EXPECT_NE(world.log().find("Parking adjustments: 1 to be removed, "), std::string::npos) << world.log();
  EXPECT_EQ(lf_static("SWR100*")->hexId, HexId{2}) << "kept, not made again";

  // The user climbs out above the airport heights with SWR900 in the air: the airport is left.
  run(1000 - world.scriptSeconds());
  bool airborne = false;
  for (const LiveAircraft& a : liveAircraft)
    airborne = airborne || (a.hexId == HexId{4000021} && a.liveState == LiveState::Airborne &&
                            a.objectState == AiObjectState::InSimulator);
  ASSERT_TRUE(airborne) << world.log();
  world.moveUser(config.userLatitude, config.userLongitude, 20000, false);
  ASSERT_TRUE(world.runUntil([] { return g_parkAirport.empty(); }, 40, check)) << world.log();
  for (const LiveAircraft& a : liveAircraft) {
    EXPECT_EQ(a.standId, 0) << a.identity.callsign;
    EXPECT_EQ(a.objectState == AiObjectState::RemovalRequested, a.hexId == HexId{4000010}) << a.identity.callsign;
  }
  for (const AiAircraft& a : staticAircraft) {
    EXPECT_EQ(a.standId, 0);
    EXPECT_NE(a.objectState, AiObjectState::InSimulator);
  }
  run(20);
  EXPECT_TRUE(staticAircraft.empty());
  ASSERT_EQ(liveAircraft.size(), 1u);
  EXPECT_EQ(liveAircraft[0].identity.callsign, "SWR900");
  ASSERT_GE(creations.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_GE(creations[i] - creations[i - 1], 50) << "one creation per slot";
  // Leaving saved the learned file.
  EXPECT_NE(world.log().find("\"airports/learned/thirdparty/Scenario/LSXX.xml\" saved with "), std::string::npos)
      << world.log();

  // Back on the ground there, the airport is chosen and loaded again: every use learned before is
  // still in the learned file, with the arrival's.
  world.moveUser(config.userLatitude, config.userLongitude, kField, true);
  ASSERT_TRUE(world.runUntil([] { return g_parkingActive.load(); }, 60, check)) << world.log();
  auto learnedAtEnd = lf_learnedUses();
  for (const auto& [stand, uses] : learnedAtStart)
    for (const std::string& use : uses)
      EXPECT_EQ(learnedAtEnd[stand].count(use), uses.count(use)) << stand << ": " << use;
  EXPECT_EQ(learnedAtEnd["R1"].size(), 2u) << "the arrival's use of R1 is learned too";

  // "Flush static" in the window: every static goes and nothing planned follows.
  run(30);
  ASSERT_FALSE(lf_staticsInSimulator().empty()) << world.log();
  world.click(g_flushStaticButton);
  run(20);
  EXPECT_TRUE(staticAircraft.empty());
  EXPECT_TRUE(plannedStatics.empty());
  EXPECT_TRUE(g_initialLoadOnly.value());
  for (const std::string& f : watch.faults) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace kvt::test
