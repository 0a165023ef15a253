// The static parking end to end in the stepped world: a fixture park airport loaded through the
// airport files, with its learned uses in its learned file, is filled with static aircraft at the
// creation pace; a live arrival pushes one off its stand; a renewal on the simulated clock keeps
// and replaces statics as learned; "Flush static" empties them; leaving the park airport takes the
// statics and the ground traffic but not the airborne, leaves no stand id behind, and saves a
// learned file that still holds every learned use.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "airports/learned_save.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "app/window_requests.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "links/rt_readers.h"
#include "tests/support/files.h"
#include "tests/support/scenario_airport.h"
#include "tests/support/stepped_checks.h"
#include "tests/support/stepped_world.h"
#include "traffic/ai_engine.h"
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
  f.hexId = hex;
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

std::string lf_load() {
  g_parkAirportInfo = ParkAirportInfo{};
  return gf_readApf("airports/scenario/LSXX.xml", g_parkAirportInfo, g_parkAirportQuality);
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

void lf_addUse(const std::string& stand, const std::string& airline, const std::string& type, const std::string& reg,
               const std::string& callsign, std::int32_t day, HalfHourSet slots) {
  std::lock_guard lock(g_parkPositionsMutex);
  for (ParkPosition& p : g_parkPositions) {
    if (p.name != stand) continue;
    StandOption o;
    o.airline = airline;
    o.type = type;
    o.registration = reg;
    o.callsign = callsign;
    o.day = day;
    o.slots = slots;
    o.learned = true;
    o.ordinal = static_cast<std::int32_t>(p.options.size() + 1);
    p.options.push_back(std::move(o));
  }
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

TEST(StaticScenario, StaticsArePlacedPushedAsideRenewedFlushedAndLeaveWithTheAirport) {
  SteppedConfig config;
  config.userLatitude = kUserLat + 0.03;
  config.userLongitude = kUserLon;
  config.parkLatitude = kUserLat;
  config.parkLongitude = kUserLon;
  config.groundAltitudeFt = kField;
  SteppedWorld world(config);
  EngineWatch watch;
  auto run = [&](double seconds) { world.run(seconds, [&](SteppedWorld& w) { watch.check(w); }); };

  ScriptPoint stop;
  world.addFlight(lf_arrivalToStand(stop));
  // Live near the airport while the first plan is made, gone long before the renewal.
  world.addFlight(lf_overflight(4000020, "AUA500", 0, 40));
  // Airborne when the park airport is left.
  world.addFlight(lf_overflight(4000021, "SWR900", 900, 300));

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
  gf_writeScenarioAirportFile(stands, "stock");
  ASSERT_EQ(lf_load(), "");
  lf_addUse("R1", "EZY", "A320", "GEZXA", "EZY300", kThursday, 0b11);
  lf_addUse("G1", "SWR", "A320", "HBJXA", "SWR100", kThursday, 0b1111);
  lf_addUse("G2", "SWR", "A320", "HBJXB", "SWR102", kThursday, 0b1);
  lf_addUse("G3", "AUA", "A320", "OEABC", "AUA500", kThursday, 0b11);
  lf_addUse("G3", "DLH", "B738", "DAIXA", "DLH200", kThursday - 1, HalfHourSet{1} << 47);
  lf_addUse("C1", "FDX", "B77W", "N123FE", "FDX400", kThursday, 0b1111);
  g_parkingPercentage.assign(100);
  g_parkingActive.store(true);
  g_learnedUpdates.store(1);
  gf_saveAirportFile();
  // Loaded again, the uses come from the learned file.
  ASSERT_EQ(lf_load(), "");
  const auto learnedAtStart = lf_learnedUses();
  ASSERT_EQ(learnedAtStart.size(), 5u);
  g_parkingActive.store(true);
  g_logKey.assign(true);

  // The preparation: the planner busy and the live callsigns collected, then the plan.
  gf_disableControls();
  g_trafficReader.clearSeenCallsigns();
  g_trafficReader.collectCallsigns.store(true);
  run(5);
  gf_calculateStaticParking();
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
  const LiveAircraft* arrival = nullptr;
  for (const LiveAircraft& a : liveAircraft)
    if (a.hexId == 4000010) arrival = &a;
  ASSERT_NE(arrival, nullptr) << world.log();
  EXPECT_EQ(arrival->liveState, kLiveParked) << world.log();
  EXPECT_EQ(lf_staticsInSimulator(), (std::set<std::string>{"SWR100*", "DLH200*", "FDX400*"}));
  EXPECT_EQ(gf_occurrences(world.log(), "R1      : EZY300*  GEZXA makes place for EZY12AB GEZAB"), 1) << world.log();

  // A renewal from the window: AUA500 is no longer live and comes back to G3 in DLH200's place.
  g_parkingRenewal.store(true);
  run(60);
  EXPECT_EQ(lf_staticsInSimulator(), (std::set<std::string>{"SWR100*", "AUA500*", "FDX400*"})) << world.log();
  EXPECT_NE(world.log().find("Parking adjustments: 1 to be removed, "), std::string::npos) << world.log();
  EXPECT_EQ(lf_static("SWR100*")->hexId, 2u) << "kept, not made again";

  // Flush static: every static goes and nothing planned follows.
  g_flushStaticRequest.store(true);
  run(20);
  EXPECT_TRUE(staticAircraft.empty());
  EXPECT_TRUE(plannedStatics.empty());
  EXPECT_TRUE(g_initialLoadOnly.value());

  // Planned once more, then the airport is left with SWR900 in the air.
  gf_disableControls();
  gf_calculateStaticParking();
  run(330);
  ASSERT_FALSE(lf_staticsInSimulator().empty());
  bool airborne = false;
  for (const LiveAircraft& a : liveAircraft)
    airborne =
        airborne || (a.hexId == 4000021 && a.liveState == kLiveAirborne && a.objectState == AiObjectState::InSimulator);
  ASSERT_TRUE(airborne) << world.log();
  gf_clearParkAirport();
  for (const LiveAircraft& a : liveAircraft) {
    EXPECT_EQ(a.standId, 0) << a.identity.callsign;
    EXPECT_EQ(a.objectState == AiObjectState::RemovalRequested, a.hexId == 4000010) << a.identity.callsign;
  }
  for (const AiAircraft& a : staticAircraft) {
    EXPECT_EQ(a.standId, 0);
    EXPECT_NE(a.objectState, AiObjectState::InSimulator);
  }
  run(20);
  EXPECT_TRUE(staticAircraft.empty());
  ASSERT_EQ(liveAircraft.size(), 1u);
  EXPECT_EQ(liveAircraft[0].identity.callsign, "SWR900");
  for (const std::string& f : watch.faults) ADD_FAILURE() << f;
  ASSERT_GE(creations.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_GE(creations[i] - creations[i - 1], 50) << "one creation per slot";

  // Leaving saved the learned file: every use learned before is still there, with the arrival's.
  EXPECT_NE(world.log().find("\"airports/learned/scenario/LSXX.xml\" saved with "), std::string::npos);
  g_parkAirport.assign("LSXX");
  ASSERT_EQ(lf_load(), "");
  auto learnedAtEnd = lf_learnedUses();
  for (const auto& [stand, uses] : learnedAtStart)
    for (const std::string& use : uses)
      EXPECT_EQ(learnedAtEnd[stand].count(use), uses.count(use)) << stand << ": " << use;
  EXPECT_EQ(learnedAtEnd["R1"].size(), 2u) << "the arrival's use of R1 is learned too";
  std::lock_guard lock(g_parkPositionsMutex);
  g_parkPositions.clear();
  g_parkingActive.store(false);
}

}  // namespace
}  // namespace kvt::test
