// End-to-end scenarios of the AI engine in the stepped world: live flights fed as RealTraffic
// lines become AI aircraft in the simulated simulator, fly behind their reports, land and take
// off. Every scenario checks the invariants of every tick (EngineWatch).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/paths.h"
#include "core/geo.h"
#include "links/sim_ids.h"
#include "tests/support/files.h"
#include "tests/support/occupancy_check.h"
#include "tests/support/scenario_airport.h"
#include "tests/support/stepped_checks.h"
#include "tests/support/stepped_world.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt::test {
namespace {

// The object id is compared as well as the name, so events sent to another aircraft in the same
// run do not count. The order of sending is kept.
std::vector<SimEventSent> lf_eventsOf(SimWorld& sim, std::uint32_t objectId, const std::string& name) {
  std::vector<SimEventSent> out;
  for (const SimEventSent& e : sim.eventsSent())
    if (e.objectId == objectId && e.name == name) out.push_back(e);
  return out;
}

// A straight flight at a constant altitude and speed through the given points.
ScriptFlight lf_cruise(std::uint32_t hex, const std::string& callsign, const std::string& type, ScriptPoint from,
                       double trackDeg, double speedKt, double seconds) {
  ScriptFlight f;
  f.hexId = HexId{hex};
  f.callsign = callsign;
  f.type = type;
  // SWR100 becomes HB-SWR, so two flights whose callsigns share the first three letters also share
  // a registration.
  f.registration = "HB-" + callsign.substr(0, 3);
  f.origin = "LSZH";
  f.destination = "EDDF";
  // Track and speed in the point passed in are overwritten; only its time, place and altitude are
  // used. The second point follows from them, so both ends of the line agree with the reported
  // speed.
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
    // Each fault is added as a non-fatal failure, so one run shows them all and the checks after
    // this call still run.
    for (const std::string& f : watch.faults) ADD_FAILURE() << f;
  }
  // GoogleTest builds a new fixture for each test, so faults, ticks and states from one scenario
  // cannot leak into the next.
  EngineWatch watch;
};

TEST_F(Scenario, OverflightCrossingTheRangeIsCreatedHighFliesAndGoesAtTheRangeEdge) {
  SteppedWorld world;
  // 10 nm west of the user at FL350, 480 kt east: it leaves the 40-nm range after 50 nm.
  ScriptPoint start{0, kUserLat, kUserLon - 10.0 / (kNmPerDegreeLat * std::cos(kUserLat * kDegToRad)), 35000};
  // At 480 kt the 50 nm take 375 s. The script lasts 420 s, so the range edge is reached while
  // there are still points to fly, and the run of 480 s leaves time for the removal.
  world.addFlight(lf_cruise(4000001, "SWR100", "B77W", start, 90, 480, 420));
  int shownMost = 0;
  world.run(480, [&](SteppedWorld& w) {
    watch.check(w);
    // The highest count is kept during the run because the count is back at 0 by its end, which
    // would look the same as a flight that was not shown at all.
    shownMost = std::max(shownMost, g_liveShown.load());
  });
  EXPECT_EQ(shownMost, 1) << "the window's live count follows";
  EXPECT_EQ(g_liveShown.load(), 0);
  expectClean();

  const std::string log = world.log();
  EXPECT_EQ(watch.creationTicks.size(), 1u);
  EXPECT_EQ(watch.removalTicks.size(), 1u) << "removed once at its last report";
  EXPECT_TRUE(liveAircraft.empty()) << "the record goes with its object";
  const auto phases = watch.states[HexId{4000001}];
  // Looking up an unknown hex id in the map gives an empty list, so this must hold before the
  // first entry is read.
  ASSERT_FALSE(phases.empty());
  EXPECT_EQ(phases.front(), LiveState::New);
  EXPECT_NE(std::find(phases.begin(), phases.end(), LiveState::Airborne), phases.end());
  // Ticks come 100 to the second, so this asks for more than 300 s in the simulator out of the 480
  // s run.
  EXPECT_GT(watch.ticksInSimulator, 30000);
  // Created high: the high light set once (strobes off), no gear, flaps or spoilers beyond it.
  std::uint32_t objectId = 0;
  // The live record is gone by now, so the object id is taken from the events. One aircraft was
  // created in this run, so the last event names the right one.
  for (const SimEventSent& e : world.sim().eventsSent()) objectId = e.objectId;
  ASSERT_NE(objectId, 0u);
  EXPECT_EQ(lf_eventsOf(world.sim(), objectId, "STROBES_SET").size(), 2u) << "settling on, high set off";
  EXPECT_EQ(lf_eventsOf(world.sim(), objectId, "GEAR_SET").size(), 1u) << "the high set's gear up only";
  EXPECT_EQ(lf_eventsOf(world.sim(), objectId, "FLAPS_SET").size(), 1u);
  EXPECT_EQ(gf_occurrences(log, "===> "), 0) << log;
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
    if (const LiveAircraft* a = gf_findLiveByHexId(HexId{4000002})) {
      // Remembered while the record exists, since the list is empty after the removal.
      if (a->objectId != kNoObject) objectId = gf_idValue(a->objectId);
      // The first tick with an extrapolated report marks the end of the real ones. Zero stands for
      // not seen yet, so later extrapolations do not move it.
      if (a->extrapolationCount > 0 && lastReportTick == 0) lastReportTick = w.steps();
      maxExtrapolations = std::max(maxExtrapolations, a->extrapolationCount);
    }
  });
  expectClean();
  ASSERT_NE(objectId, 0u);
  EXPECT_EQ(maxExtrapolations, 8) << "eight reports 8 s apart";
  ASSERT_EQ(watch.removalTicks.size(), 1u);
  // Steps are hundredths of a second. Eight extrapolated reports 8 s apart make 64 s, and the 3 s
  // on either side leave room for the steps that start and end the stretch.
  const double extrapolatedSeconds = static_cast<double>(watch.removalTicks[0] - lastReportTick) / 100.0;
  EXPECT_NEAR(extrapolatedSeconds, 64, 3);
  EXPECT_TRUE(liveAircraft.empty());
}

constexpr double kCgFt = 8.0;  // the liveries' static CG height in the simulated simulator

// The user parked north of the runway; the park airport's file holds the stands given (none: two
// stands far away).
SteppedConfig lf_airportWorld(std::vector<ParkPosition> stands = {}) {
  SteppedConfig c;
  c.stands = std::move(stands);
  // The user stands clear of the runway while the park airport stays at the runway's own position,
  // so arrivals and departures there do not run into the user aircraft.
  c.userLatitude = kUserLat + 0.03;  // parked 1.8 nm north of the runway
  c.userLongitude = kUserLon;
  c.parkLatitude = kUserLat;
  c.parkLongitude = kUserLon;
  c.groundAltitudeFt = kField;
  c.staticCgFt = kCgFt;
  return c;
}

// The tests find this flight by hex id 4000010 and look for EZY12AB in the log; both values come
// from the shared helper and must stay in step with it.
ScriptFlight lf_arrival() { return gf_scenarioArrival(kUserLat, kUserLon, kField); }

// Flare stages, reverse thrust and the landing roll pass before the run ends, so they are picked
// up tick by tick. What was sent to the simulator is checked afterwards from its list of events.
TEST_F(Scenario, ArrivalConfiguresFlaresTouchesDownRollsOutTurnsOffAndTaxis) {
  SteppedWorld world(lf_airportWorld());
  world.addFlight(lf_arrival());
  std::vector<std::int32_t> flareStages;
  std::uint32_t objectId = 0;
  bool touchdownSeen = false;
  bool simOnGroundAtTouchdown = false;
  bool reverseSeen = false;
  bool rollingOutEnded = false;
  world.run(560, [&](SteppedWorld& w) {
    watch.check(w);
    const LiveAircraft* a = gf_findLiveByHexId(HexId{4000010});
    if (a == nullptr) return;
    if (a->objectId != kNoObject) objectId = gf_idValue(a->objectId);
    // Stores a stage when it differs from the last one stored and leaves out 0, which is no stage.
    // A step back such as 1, 2, 1 would be stored as well and fail the comparison below.
    if (flareStages.empty() ? a->flareStage != 0 : flareStages.back() != a->flareStage) {
      if (a->flareStage != 0) flareStages.push_back(a->flareStage);
    }
    // Taken once, in the first tick that reports the landing. The simulator's own object is asked
    // in that same tick, so an engine that declares the touchdown too early is caught.
    if (a->onGround && a->landing.justLanded && !touchdownSeen) {
      touchdownSeen = true;
      const auto o = w.sim().object(gf_idValue(a->objectId));
      simOnGroundAtTouchdown = o && o->onGround;
    }
    if (touchdownSeen) {
      const auto o = w.sim().object(gf_idValue(a->objectId));
      if (o && o->spoilers == 100 && o->throttle1 == 100) reverseSeen = true;
      // The roll counts as ended only after reverse was seen. The flag may also be false before
      // the roll begins, and that must not pass for its end.
      if (reverseSeen && !a->landing.rollingOut) rollingOutEnded = true;
    }
  });
  expectClean();
  ASSERT_NE(objectId, 0u);
  EXPECT_EQ(flareStages, (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(touchdownSeen);
  EXPECT_TRUE(simOnGroundAtTouchdown) << "touchdown only when the simulator says the aircraft is on the ground";
  EXPECT_TRUE(reverseSeen) << "spoilers and reverse thrust after touchdown";
  EXPECT_TRUE(rollingOutEnded) << "the landing roll ends at the turn-off";

  // Approach configuration: flaps 3, gear down, throttle 1.
  EXPECT_FALSE(lf_eventsOf(world.sim(), objectId, "FLAPS_SET").empty());
  bool flaps3 = false, gearDown = false, throttle1 = false, spoilersOut = false, taxiLights = false;
  for (const SimEventSent& e : world.sim().eventsSent()) {
    if (e.objectId != objectId) continue;
    flaps3 = flaps3 || (e.name == "FLAPS_SET" && e.data == 16383);
    gearDown = gearDown || (e.name == "GEAR_SET" && e.data == 1);
    throttle1 = throttle1 || (e.name == "THROTTLE_SET" && e.data == 4914);
    // This line must stay above the next one: the taxi light counts only if the spoilers had been
    // sent out by then, so the order of the events is checked along with their values.
    spoilersOut = spoilersOut || (e.name == "SPOILERS_SET" && e.data == 16383);
    taxiLights = taxiLights || (spoilersOut && e.name == "TAXI_LIGHTS_SET" && e.data == 1);
  }
  EXPECT_TRUE(flaps3);
  EXPECT_TRUE(gearDown);
  EXPECT_TRUE(throttle1);
  EXPECT_TRUE(spoilersOut);
  EXPECT_TRUE(taxiLights) << "the taxi light set after the turn-off";

  const auto& phases = watch.states[HexId{4000010}];
  // The first three entries are read below, so they must exist. Later phases are left open here.
  ASSERT_GE(phases.size(), 3u);
  EXPECT_EQ(phases[0], LiveState::New);
  EXPECT_EQ(phases[1], LiveState::Airborne);
  EXPECT_EQ(phases[2], LiveState::Taxi);
  const std::string log = world.log();
  EXPECT_EQ(gf_occurrences(log, "EZY12AB  landed "), 1) << log;
  EXPECT_EQ(gf_occurrences(log, "===> "), 0) << log;
  EXPECT_EQ(watch.removalTicks.size(), 1u) << "removed after its reports ended and it stopped";
}

// From p: a taxi leg north onto the runway, the line-up on 090, the take-off roll, the lift-off
// and the climb-out at 2000 ft/min.
void lf_appendTaxiAndTakeOff(ScriptFlight& f, ScriptPoint p) {
  // Each leg starts where the one before ended. The starting point itself is not added, so the
  // caller must already have put it into the flight.
  p = gf_scriptLeg(p, 0, 15, 40, kField);
  f.points.push_back(p);
  p = gf_scriptLeg(p, 90, 5, 12, kField);  // line-up
  f.points.push_back(p);
  p = gf_scriptLeg(p, 90, 150, 35, kField);  // the take-off roll
  f.points.push_back(p);
  // The height gained has to match the rate: 1500 ft/min for 6 s gives the 150 ft here, and 2000
  // ft/min for 90 s the 3000 ft of the next leg.
  p = gf_scriptLeg(p, 90, 165, 6, kField + 150, 1500);  // lift-off
  f.points.push_back(p);
  p = gf_scriptLeg(p, 90, 180, 90, kField + 150 + 3000, 2000);
  f.points.push_back(p);
}

// B738 on a taxiway south of the runway, taxiing north onto it, lining up on 090, rolling and
// climbing out at 2000 ft/min; then its reports end.
ScriptFlight lf_departure() {
  ScriptFlight f;
  f.hexId = HexId{4000020};
  f.callsign = "DEF456";
  f.type = "B738";
  f.registration = "HBJXA";
  f.origin = "LSXX";
  f.destination = "LEBL";
  // The taxi leg of 40 s at 15 kt covers 0.167 nm, and 0.0028 degrees of latitude are 0.168 nm.
  // The aircraft thus lines up on the runway's latitude; a change to one value needs a change to
  // the other.
  ScriptPoint p{0, kUserLat - 0.0028, kUserLon + 0.01, kField, 15, 0, 0};
  f.points.push_back(p);
  lf_appendTaxiAndTakeOff(f, p);
  return f;
}

TEST_F(Scenario, DepartureTaxisRollsRotatesRetractsTheGearAndClimbsOut) {
  SteppedWorld world(lf_airportWorld());
  world.addFlight(lf_departure());
  std::uint32_t objectId = 0;
  std::int64_t rotationEnded = -1;
  std::int64_t gearTick = -1;
  bool departingSeen = false;
  bool climbPitchBeforeAirborne = true;
  LiveState lastState = LiveState::New;
  world.run(330, [&](SteppedWorld& w) {
    watch.check(w);
    const LiveAircraft* a = gf_findLiveByHexId(HexId{4000020});
    if (a == nullptr) return;
    if (a->objectId != kNoObject) objectId = gf_idValue(a->objectId);
    departingSeen = departingSeen || a->departing;
    // Only the first tick at zero is kept. The counter then runs on below zero, one per tick, so
    // -300 comes 3 s after the end of the rotation.
    if (a->liveState == LiveState::TakeOff && a->takeOff.takeOffTicks == 0 && rotationEnded < 0)
      rotationEnded = w.steps();
    if (a->liveState == LiveState::TakeOff && a->takeOff.takeOffTicks == -300) gearTick = w.steps();
    // Judged in the one tick in which the state changes. If that change never came the flag would
    // stay true, but the phase list checked at the end would then fail.
    if (lastState == LiveState::TakeOff && a->liveState == LiveState::Airborne)
      climbPitchBeforeAirborne = a->position.pitch <= a->climbPitch && a->heightAboveGround >= 800;
    // Stored last, so that the comparison above still sees the state of the previous tick.
    lastState = a->liveState;
  });
  expectClean();
  ASSERT_NE(objectId, 0u);
  EXPECT_TRUE(departingSeen);
  ASSERT_GE(rotationEnded, 0) << "no rotation";
  EXPECT_EQ(gearTick - rotationEnded, 300);
  // The gear command leaves in that tick and reaches the simulator with the next frame.
  bool gearUpThen = false;
  for (const SimEventSent& e : lf_eventsOf(world.sim(), objectId, "GEAR_SET"))
    gearUpThen = gearUpThen || (e.data == 0 && static_cast<std::int64_t>(e.frame) == gearTick + 1);
  EXPECT_TRUE(gearUpThen);
  EXPECT_TRUE(climbPitchBeforeAirborne) << "airborne only at the climb pitch and 800 ft above ground";
  bool fullThrottle = false;
  for (const SimEventSent& e : lf_eventsOf(world.sim(), objectId, "THROTTLE_SET"))
    fullThrottle = fullThrottle || e.data == 16383;
  EXPECT_TRUE(fullThrottle) << "the throttle follows the speed up to full";
  const auto& phases = watch.states[HexId{4000020}];
  // Guards the four reads below. The order matters as much as the states: taxi comes first, and
  // airborne only after the take-off.
  ASSERT_GE(phases.size(), 4u);
  EXPECT_EQ(phases[0], LiveState::New);
  EXPECT_EQ(phases[1], LiveState::Taxi);
  EXPECT_EQ(phases[2], LiveState::TakeOff);
  EXPECT_EQ(phases[3], LiveState::Airborne);
  const std::string log = world.log();
  EXPECT_EQ(gf_occurrences(log, "DEF456   took-off"), 1) << log;
  EXPECT_EQ(gf_occurrences(log, "===> "), 0) << log;
}

// The livery scan finds an RYR livery of the B738 that the simulator does not have: RYR7AB gets it,
// the simulator refuses it, and the matcher never gives it again, so RYR7AB stays without an
// object; a B738 of another airline gets the installed livery of any airline.
TEST_F(Scenario, RefusedLiveryIsNotChosenAgainWhileOtherFlightsOfTheTypeKeepTheirs) {
  SteppedConfig config;
  // Put at the front of the list, ahead of the installed livery. The title must be the same text
  // as in notInstalled below, or the simulated simulator would not refuse it.
  config.liveries.insert(config.liveries.begin(), {"B738", "RYR", "Boeing 737-800 Not Installed"});
  config.notInstalled = {"Boeing 737-800 Not Installed"};
  SteppedWorld world(config);
  ScriptPoint start{0, kUserLat - 0.1, kUserLon, 9000};
  world.addFlight(lf_cruise(4000040, "RYR7AB", "B738", start, 0, 250, 150));
  // Starts 0.02 degrees, or 1.2 nm, behind the other flight on the same track at the same speed,
  // so the gap stays the same throughout.
  world.addFlight(lf_cruise(4000041, "EZS41AB", "B738", ScriptPoint{0, kUserLat - 0.12, kUserLon, 9000}, 0, 250, 150));
  // Shorter than the 150 s of the scripts, so both flights still have reports at the end and
  // RYR7AB's missing object cannot be put down to its reports running out.
  world.run(120, [this](SteppedWorld& w) { watch.check(w); });
  expectClean();
  const std::vector<std::string> messages = world.messages();
  // Counts messages equal to the whole text, so a second attempt for the same flight would show up
  // as 2.
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       std::string("RYR7AB \"Boeing 737-800 Not Installed\" could not be created by your Sim!")),
            1);
  const std::vector<SimObject> objects = world.sim().aiObjects();
  ASSERT_EQ(objects.size(), 1u) << world.log();
  EXPECT_EQ(objects[0].title, "Boeing 737-800 Test");
  EXPECT_EQ(objects[0].atcId, "EZS41AB");
  EXPECT_EQ(gf_occurrences(world.log(), "Boeing 737-800 Not Installed"), 2)
      << "matched once and refused once, never matched again\n"
      << world.log();
}

TEST_F(Scenario, ChangedCallsignRecreatesTheAircraftWhereItIsWithTheNewTailNumber) {
  SteppedWorld world;
  ScriptPoint start{0, kUserLat - 0.15, kUserLon, 11000};
  ScriptFlight first = lf_cruise(4000050, "AFR1234", "A320", start, 0, 260, 90);
  // A copy, so the hex id stays the same. That id ties the two scripts together as one flight.
  ScriptFlight renamed = first;
  renamed.callsign = "AFR77KL";
  // The same flight (hex id) under its new callsign from 90 s on.
  first.points[1] = gf_sampleFlight(first, 90);
  // Sampled from a flight of 180 s along the same line, so the renamed part continues where the
  // first one would have been. The gap from 90 to 92 s is 0.14 nm at 260 kt.
  renamed.points = {gf_sampleFlight(lf_cruise(4000050, "AFR1234", "A320", start, 0, 260, 180), 92),
                    gf_sampleFlight(lf_cruise(4000050, "AFR1234", "A320", start, 0, 260, 180), 180)};
  world.addFlight(first);
  world.addFlight(renamed);
  ObjectId firstObject = kNoObject;
  PositionBlock lastOfFirst{};
  std::int32_t sawRecreation = 0;
  std::optional<PositionBlock> firstOfSecond;
  world.run(170, [&](SteppedWorld& w) {
    watch.check(w);
    const LiveAircraft* a = gf_findLiveByHexId(HexId{4000050});
    if (a == nullptr) return;
    // Kept from the first object that appears and not changed again, so that later ids can be told
    // apart from it.
    if (firstObject == kNoObject && a->objectId != kNoObject) firstObject = a->objectId;
    // Overwritten in each tick in which the first object is in the simulator, which leaves its
    // last position there when it goes.
    if (a->objectId == firstObject && a->objectState == AiObjectState::InSimulator) lastOfFirst = a->position;
    if (a->objectState == AiObjectState::RemovedForRecreation) sawRecreation = 1;
    // Only the first position of the new object is kept. It flies on from there, so a later one
    // would say nothing about where it was placed.
    if (!firstOfSecond && a->objectId != kNoObject && a->objectId != firstObject &&
        a->objectState == AiObjectState::InSimulator)
      firstOfSecond = a->position;
  });
  expectClean();
  EXPECT_EQ(sawRecreation, 1);
  const std::vector<SimObject> objects = world.sim().aiObjects();
  ASSERT_EQ(objects.size(), 1u) << "the old object went, the new one came";
  EXPECT_NE(ObjectId{objects[0].id}, firstObject);
  EXPECT_EQ(objects[0].atcId, "AFR77KL");
  EXPECT_EQ(watch.creationTicks.size(), 2u);
  // It starts again where the old one was, with its heading, not at a report 30 s old.
  ASSERT_TRUE(firstOfSecond.has_value());
  // At 260 kt the aircraft covers 134 m a second. Ten metres are thus less than a tenth of a
  // second of flight, whereas a report 30 s old would lie about 4 km back.
  const double gapNm = GeoPoint{lastOfFirst.latitude, lastOfFirst.longitude}.distanceNm(
      GeoPoint{firstOfSecond->latitude, firstOfSecond->longitude});
  EXPECT_LT(gapNm * 1852, 10.0) << "metres between the old object's last and the new one's first position";
  // Headings here are in radians, so the tolerance is a little over half a degree.
  EXPECT_NEAR(firstOfSecond->heading, lastOfFirst.heading, 0.01);
  const std::string log = world.log();
  EXPECT_NE(log.find("AFR77KL"), std::string::npos) << "the new identity is logged";
}

TEST_F(Scenario, FlightStandingAtAFreeStandIsCreatedParkedThereButNeverAtTheReservedStand) {
  const double lat = kUserLat + 0.005;
  SteppedConfig config = lf_airportWorld(
      {gf_scenarioStand("G1", lat, kUserLon + 0.002, 270), gf_scenarioStand("G2", lat, kUserLon + 0.004, 270)});
  config.userStand = "G2";  // the park-airport list keeps G2 for the user
  SteppedWorld world(config);
  ASSERT_EQ(g_reservedStand.value(), "G2");
  // The registration is HB and the callsign from its fourth character on: SWR1001 gives HB1001,
  // which the learned use of the stand is compared with below.
  auto standing = [&](std::uint32_t hex, const std::string& callsign, double lon) {
    ScriptFlight f;
    f.hexId = HexId{hex};
    f.callsign = callsign;
    f.type = "A320";
    f.registration = "HB" + callsign.substr(3);
    // Stands 0.00005 degrees, about 5.6 m, north of the stand's own position, so the stand has to
    // be found by nearness and not by an exact match.
    ScriptPoint p{0, lat + 0.00005, lon, kField, 0, 270, 0};
    f.points = {p, ScriptPoint{60, p.latitude, p.longitude, kField, 0, 270, 0}};
    return f;
  };
  world.addFlight(standing(4000030, "SWR1001", kUserLon + 0.002));
  world.addFlight(standing(4000031, "SWR1002", kUserLon + 0.004));
  std::uint32_t objectId = 0;
  bool occupiedWhileParked = false;
  // The reports end after 60 s and the run goes on for as long again, so an aircraft wrongly
  // dropped for lack of reports would be gone by the end.
  world.run(120, [&](SteppedWorld& w) {
    watch.check(w);
    if (const LiveAircraft* a = gf_findLiveByHexId(HexId{4000030})) {
      if (a->objectId != kNoObject) objectId = gf_idValue(a->objectId);
      if (a->liveState == LiveState::Parked) {
        // Held only for this one read, so the lock is free again before the world takes its next
        // step.
        std::lock_guard lock(g_parkPositionsMutex);
        occupiedWhileParked = occupiedWhileParked || g_parkPositions[0].occupied;
      }
    }
  });
  expectClean();
  ASSERT_NE(objectId, 0u);
  // Looked up again after the run; a pointer from inside a tick may no longer be good once the
  // list has changed.
  const LiveAircraft* a = gf_findLiveByHexId(HexId{4000030});
  ASSERT_NE(a, nullptr) << "a parked aircraft stays when its reports end";
  EXPECT_EQ(a->liveState, LiveState::Parked);
  // Stand ids count from 1 while the list counts from 0, so stand 1 is the entry at index 0, G1.
  EXPECT_EQ(a->standId, 1);
  EXPECT_NEAR(a->position.heading, 270 * kDegToRad, 1e-9);
  EXPECT_TRUE(occupiedWhileParked);
  {
    std::lock_guard lock(g_parkPositionsMutex);
    // At its stand its first report is its last: one report follows a week later, and the stand
    // stays occupied while the aircraft stands there.
    EXPECT_TRUE(g_parkPositions[0].occupied);
    // Its use of the stand is learned at the half hour it was seen there.
    ASSERT_EQ(g_parkPositions[0].options.size(), 1u);
    const StandOption& use = g_parkPositions[0].options[0];
    EXPECT_EQ(use.registration, "HB1001");
    EXPECT_EQ(use.callsign, "SWR1001");
    EXPECT_FALSE(use.soft);
    EXPECT_EQ(use.day, static_cast<std::int32_t>(gf_weekdayOf(g_nowSlot.load())));
    // One bit for each half hour: slot 20 would set bit 20 and no other. Day and slot are read
    // after the run, so they match only while the clock is still in the slot in which the use was
    // learned.
    EXPECT_EQ(use.slots, HalfHourSet{1} << gf_slotOf(g_nowSlot.load()));
    EXPECT_TRUE(g_parkPositions[1].options.empty());
  }
  EXPECT_EQ(watch.states[HexId{4000030}].front(), LiveState::New);
  // at() throws when there is no second state, so a flight that never left its first state fails
  // the test instead of reading past the end.
  EXPECT_EQ(watch.states[HexId{4000030}].at(1), LiveState::Parked) << "created at its stand, not taxiing there";
  EXPECT_EQ(gf_findLiveByHexId(HexId{4000031}), nullptr) << "the reserved stand is never given to a live aircraft";
  EXPECT_EQ(watch.creationTicks.size(), 1u);
  EXPECT_FALSE(lf_eventsOf(world.sim(), objectId, "ENGINE_AUTO_SHUTDOWN").empty());
  EXPECT_EQ(gf_occurrences(world.log(), "G1      : SWR1001  parks"), 1) << world.log();
}

// The arrival's reports end with a slow roll and a stop next to the stand it is to take.
ScriptFlight lf_arrivalToStand(ScriptPoint& stop) {
  // Also fills in stop. It has to be called before the stands are laid out, because they are
  // placed around that point.
  return gf_scenarioArrivalToStand(kUserLat, kUserLon, kField, stop);
}

TEST_F(Scenario, ArrivalTaxisToTheNearestStandParksThereAndLearnsItsUse) {
  ScriptPoint stop;
  const ScriptFlight arrival = lf_arrivalToStand(stop);
  // G5 lies 15 m ahead of the stop, the overlapping G6 farther; the ramp R1 is nearer but held by a
  // parked aircraft; a cargo stand and a helipad lie farther away.
  std::vector<ParkPosition> stands{
      gf_scenarioStandNear("R1", stop, -8, 0, 180),  gf_scenarioStandNear("G5", stop, -15, 4, 200),
      gf_scenarioStandNear("G6", stop, -45, 0, 180), gf_scenarioStandNear("C1", stop, 0, 60, 270),
      gf_scenarioStandNear("H1", stop, 0, -70, 0),   gf_scenarioStandNear("G7", stop, -90, 0, 180)};
  // The marks go by position in the list: 0 is R1, 3 is C1 and 4 is H1. Moving a stand in the list
  // means changing these indexes and the ones used in the checks below.
  stands[0].ramp = true;
  stands[3].cargo = true;
  stands[4].heli = true;
  // Radii are in nautical miles, hence 10 m divided by 1852.
  stands[4].radius = 10 / 1852.0;
  // The list is copied into the world, since its first entry and its size are still needed below.
  SteppedWorld world(lf_airportWorld(stands));
  world.addFlight(arrival);
  // SWR3001 stands at R1 from the start and stays there parked.
  ScriptFlight holder;
  holder.hexId = HexId{4000011};
  holder.callsign = "SWR3001";
  holder.type = "A320";
  holder.registration = "HBJXR";
  // Placed exactly on R1 with its heading, so SWR3001 can take that stand long before the arrival
  // has landed and starts to look for one.
  const ScriptPoint r1{0, stands[0].lat, stands[0].lon, kField, 0, 180, 0};
  holder.points = {r1, ScriptPoint{60, r1.latitude, r1.longitude, kField, 0, 180, 0}};
  world.addFlight(holder);
  {
    std::lock_guard lock(g_parkPositionsMutex);
    ASSERT_EQ(g_parkPositions.size(), stands.size());
    // Checked before the run: without the overlap, the check that nothing was learned for G6 would
    // no longer test a neighbour in conflict with G5.
    ASSERT_FALSE(g_parkPositions[1].overlapping.empty()) << "G5 and G6 overlap";
  }
  bool occupiedOnArrival = false;
  bool parkingSeen = false;
  std::uint32_t objectId = 0;
  world.run(700, [&](SteppedWorld& w) {
    watch.check(w);
    const LiveAircraft* a = gf_findLiveByHexId(HexId{4000010});
    if (a == nullptr) return;
    if (a->objectId != kNoObject) objectId = gf_idValue(a->objectId);
    // Checked in each tick of this state, not just the first, so a claim that was dropped on the
    // way to the stand would fail too.
    if (a->liveState == LiveState::Parking) {
      parkingSeen = true;
      std::lock_guard lock(g_parkPositionsMutex);
      EXPECT_TRUE(g_parkPositions[1].occupied) << "the claim marks the stand at once";
    }
    if (a->liveState == LiveState::Parked && !occupiedOnArrival) {
      std::lock_guard lock(g_parkPositionsMutex);
      occupiedOnArrival = g_parkPositions[1].occupied;
    }
  });
  expectClean();
  // SWR3001 held R1 while the arrival chose its stand, and gave way once it parked beside it.
  EXPECT_EQ(gf_occurrences(world.log(), "R1      : SWR3001  parks "), 1) << world.log();
  EXPECT_EQ(gf_occurrences(world.log(), "R1      : SWR3001  removed by adjacent parking EZY12AB "), 1);
  const LiveAircraft* a = gf_findLiveByHexId(HexId{4000010});
  // Collected only for the failure messages, so a flight that got stuck shows how far it came.
  std::string states;
  for (LiveState st : watch.states[HexId{4000010}]) states += std::to_string(gf_stateNumber(st)) + " ";
  ASSERT_NE(a, nullptr) << states << world.log();
  EXPECT_TRUE(parkingSeen) << states;
  EXPECT_EQ(a->liveState, LiveState::Parked);
  // G5 is the second entry, index 1, and ids count from 1.
  EXPECT_EQ(a->standId, 2);
  EXPECT_TRUE(occupiedOnArrival);
  // Held to the end of the test. It is declared after the world, so it is released before the
  // world is taken down.
  std::lock_guard lock(g_parkPositionsMutex);
  const ParkPosition& g5 = g_parkPositions[1];
  EXPECT_LE(a->at().distanceNm(GeoPoint{g5.lat, g5.lon}) * 1852, 2.0) << "metres from the stand";
  // The difference is taken as an angle, so headings on either side of north do not come out
  // almost a full turn apart.
  EXPECT_NEAR(gf_angleDiff(a->position.heading, g5.heading) * kRadToDeg, 0, 1.0);
  ASSERT_EQ(g5.options.size(), 1u);
  EXPECT_EQ(g5.options[0].registration, "GEZAB");
  EXPECT_EQ(g5.options[0].callsign, "EZY12AB");
  EXPECT_FALSE(g5.options[0].soft);
  EXPECT_EQ(g5.options[0].day, static_cast<std::int32_t>(gf_weekdayOf(g_nowSlot.load())));
  EXPECT_EQ(g5.options[0].slots, HalfHourSet{1} << gf_slotOf(g_nowSlot.load()));
  for (const StandOption& o : g_parkPositions[0].options)
    EXPECT_EQ(o.callsign, "SWR3001") << "R1 is learned for its holder only";
  EXPECT_TRUE(g_parkPositions[2].options.empty());
  EXPECT_FALSE(lf_eventsOf(world.sim(), objectId, "ENGINE_AUTO_SHUTDOWN").empty());
  EXPECT_EQ(gf_occurrences(world.log(), "G5      : EZY12AB  arrived at stand "), 1) << world.log();
}

TEST_F(Scenario, TwoArrivalsStoppingAtOneStandLeaveItToTheFirstClaim) {
  const ScriptPoint standAt{0, kUserLat + 0.004, kUserLon + 0.006, kField, 0, 0, 0};
  SteppedWorld world(lf_airportWorld({gf_scenarioStand("G1", standAt.latitude, standAt.longitude, 0)}));
  // From the west and from the east at 12 kt, each stopping 12 m short of the stand.
  auto taxiTo = [&](std::uint32_t hex, const std::string& callsign, double trackDeg, double startT) {
    ScriptFlight f;
    f.hexId = HexId{hex};
    f.callsign = callsign;
    f.type = "A320";
    f.registration = "HB" + callsign.substr(3);
    const double metresPerSecond12 = 12 * 1852.0 / 3600;
    // Works backwards from the stand: 12 m short of it, 60 s at 12 kt (370 m), and 20 s slowing
    // from 12 to 4 kt, on average 8 kt (82 m). That makes about 465 m.
    const double backMetres = 12 + 60 * metresPerSecond12 + 20 * 8 * 1852.0 / 3600;
    // Uses the helper as a plain step of a given length: the distance in nautical miles times
    // 3600, flown for one second, is that distance. Only the position is kept; the next line sets
    // the time, speed and track.
    ScriptPoint p = gf_pointAfter(standAt, trackDeg + 180, backMetres / 1852.0 * 3600, 1, 0);
    p = ScriptPoint{startT, p.latitude, p.longitude, kField, 12, trackDeg, 0};
    f.points.push_back(p);
    p = gf_scriptLeg(p, trackDeg, 12, 60, kField);
    f.points.push_back(p);
    p = gf_scriptLeg(p, trackDeg, 4, 20, kField);
    f.points.push_back(p);
    f.points.push_back(ScriptPoint{p.t + 10, p.latitude, p.longitude, kField, 0, trackDeg, 0});
    f.points.push_back(ScriptPoint{p.t + 15, p.latitude, p.longitude, kField, 0, trackDeg, 0});
    return f;
  };
  world.addFlight(taxiTo(4000040, "SWR2001", 90, 0));
  // Starts 2 s after the other one over the same distance, so both are on the way to the stand at
  // nearly the same time and the first claim is tested while the other flight is close.
  world.addFlight(taxiTo(4000041, "SWR2002", 270, 2));
  std::size_t mostClaims = 0;
  std::string mismatch;
  world.run(240, [&](SteppedWorld& w) {
    watch.check(w);
    // Counted in every tick, because a double claim could be settled again before the run ends. An
    // aircraft still rolling onto the stand counts the same as one parked there.
    std::size_t claims = 0;
    for (const LiveAircraft& a : liveAircraft)
      if ((a.liveState == LiveState::Parking || a.liveState == LiveState::Parked) && a.standId == 1) ++claims;
    mostClaims = std::max(mostClaims, claims);
    // Keeps the first mismatch found, since later ones may only follow from it.
    if (mismatch.empty()) mismatch = gf_occupancyMismatch();
  });
  expectClean();
  EXPECT_EQ(mostClaims, 1u) << "never two claims of one stand";
  EXPECT_EQ(mismatch, "") << "a stand occupied without its holder, or held without being occupied";
  int parked = 0;
  for (const LiveAircraft& a : liveAircraft) parked += a.liveState == LiveState::Parked ? 1 : 0;
  EXPECT_EQ(parked, 1) << world.log();
}

// B738 standing at a stand (nose east), pushed back westwards with its nose turning north, then
// taxiing north, lining up and taking off.
ScriptFlight lf_departureFromStand(const ScriptPoint& stand) {
  ScriptFlight f;
  f.hexId = HexId{4000050};
  f.callsign = "DEF789";
  f.type = "B738";
  f.registration = "HBJXB";
  f.origin = "LSXX";
  f.destination = "LEBL";
  // Four reports without movement over the first 60 s give the engine time to place the aircraft
  // parked at its stand before the push begins.
  for (double t : {0.0, 20.0, 40.0, 60.0})
    f.points.push_back(ScriptPoint{t, stand.latitude, stand.longitude, kField, 0, 90, 0});
  ScriptPoint p = f.points.back();
  // Six steps of 7 s at 3 kt move it about 65 m west. The track given is that of the nose, 90 and
  // later 60 degrees, and not the direction of travel; this is what makes it a movement backwards.
  for (int i = 1; i <= 6; ++i) {
    p = gf_pointAfter(p, 270, 3, 7, 0);
    p.groundSpeedKt = 3;
    p.trackDeg = i < 4 ? 90 : 60;  // the nose swings to the north side at the end of the push
    p.altitudeFt = kField;
    f.points.push_back(p);
  }
  // The times count from the end of the push, as p does not change in this loop: 50 s standing
  // still, the pause in which the engines are started.
  for (double dt : {10.0, 30.0, 50.0})
    f.points.push_back(ScriptPoint{p.t + dt, p.latitude, p.longitude, kField, 0, 0, 0});
  p = f.points.back();
  p.groundSpeedKt = 0;
  p = gf_scriptLeg(p, 0, 15, 40, kField);
  f.points.push_back(p);
  lf_appendTaxiAndTakeOff(f, p);
  return f;
}

TEST_F(Scenario, DepartureAtItsStandPushesBackStartsEnginesFreesTheStandAndTakesOff) {
  const ScriptPoint standAt{0, kUserLat - 0.0028, kUserLon + 0.01, kField, 0, 90, 0};
  SteppedWorld world(lf_airportWorld({gf_scenarioStand("G3", standAt.latitude, standAt.longitude, 90)}));
  world.addFlight(lf_departureFromStand(standAt));
  bool backwards = false;
  bool occupiedWhileParked = false;
  std::string mismatch;
  std::uint32_t objectId = 0;
  world.run(420, [&](SteppedWorld& w) {
    watch.check(w);
    const LiveAircraft* a = gf_findLiveByHexId(HexId{4000050});
    if (a == nullptr) return;
    if (a->objectId != kNoObject) objectId = gf_idValue(a->objectId);
    // The object id is checked first because the simulator is asked for the object itself. One
    // tick with a negative speed is enough.
    if (a->liveState == LiveState::PushBack && a->objectId != kNoObject) {
      const auto o = w.sim().object(gf_idValue(a->objectId));
      backwards = backwards || (o && o->trueAirspeedKt < 0);
    }
    // Ticks in which the aircraft is already set to leave are not counted, so the stand must have
    // been occupied while it was simply standing there.
    if (a->liveState == LiveState::Parked && a->objectId != kNoObject && !a->atStand.leaveStand) {
      std::lock_guard lock(g_parkPositionsMutex);
      occupiedWhileParked = occupiedWhileParked || g_parkPositions[0].occupied;
    }
    if (mismatch.empty()) mismatch = gf_occupancyMismatch();
  });
  expectClean();
  ASSERT_NE(objectId, 0u);
  // Repeats of the same state in a row are joined, so only real changes are compared. A return to
  // an earlier state still shows up as an extra entry.
  std::vector<LiveState> phases;
  for (LiveState st : watch.states[HexId{4000050}])
    if (phases.empty() || phases.back() != st) phases.push_back(st);
  std::string text;
  for (LiveState st : phases) text += std::to_string(gf_stateNumber(st)) + " ";
  const std::vector<LiveState> expected{
      LiveState::New,  LiveState::Parked,  LiveState::PushBack, LiveState::EnginesStarting,
      LiveState::Taxi, LiveState::TakeOff, LiveState::Airborne};
  // The whole list must match, not just its beginning, so an extra phase anywhere or one left out
  // fails.
  EXPECT_EQ(phases, expected) << text << world.log();
  EXPECT_TRUE(occupiedWhileParked);
  EXPECT_TRUE(backwards) << "negative true airspeed while pushed back";
  EXPECT_EQ(mismatch, "");
  {
    std::lock_guard lock(g_parkPositionsMutex);
    // Together with the check that it was occupied earlier, this shows that the stand was released
    // and not simply never taken.
    EXPECT_FALSE(g_parkPositions[0].occupied) << "the stand is free once the aircraft left it";
  }
  EXPECT_GE(lf_eventsOf(world.sim(), objectId, "ENGINE_AUTO_START").size(), 1u);
  EXPECT_EQ(gf_occurrences(world.log(), "G3      : DEF789   push back "), 1) << world.log();
}

}  // namespace
}  // namespace kvt::test
