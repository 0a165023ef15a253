// The SimConnect thread end to end against the simulated simulator in stepped mode.
#include <algorithm>
#include <fmt/format.h>
#include <cstring>
#include <optional>

#include "tests/support/typed_ids.h"
#include "core/errors.h"

#include "model/sim_not_created.h"
#include "platform/simconnect/sim_messages.h"
#include "sim_link_harness.h"

namespace kvt::test {
namespace {

// The log lines checked further down print this number in decimal, as "hex id 4840384" and
// "hexid:4840384", and spell it out as text. Changing the constant means changing those strings
// too.
constexpr HexId kLiveHexId{4840384};
// A creation under this id is expected back as StaticCreated, while kLiveHexId comes back as
// LiveCreated. The id alone makes the difference, since both requests are built by lf_request().
constexpr HexId kStaticHexId{10000};

// Requests differ in callsign, title and hex id alone. The place is fixed at 52.31, 4.77, less
// than half a kilometre from where lf_userAtSchiphol() puts the user, so the new aircraft is close
// by.
AiCreateRequest lf_request(std::string callsign, std::string title, HexId hexId) {
  AiCreateRequest r;
  r.position = CreatePosition{52.31, 4.77, 0.0, 0.0, 0.0, 270.0, 1, 0};
  r.callsign = std::move(callsign);
  r.liveryTitle = std::move(title);
  r.hexId = hexId;
  return r;
}

// The tests compare against these numbers literally, for example 52.3086 for the latitude read
// back. Fields not set here keep the defaults of SimUserAircraft, so a test that needs a speed,
// altitude or model sets it on its own copy.
SimUserAircraft lf_userAtSchiphol() {
  SimUserAircraft user;
  user.latitude = 52.3086;
  user.longitude = 4.7639;
  user.title = "Simulated Airliner";
  return user;
}

// Puts the user aircraft into the simulated world but does not start that world. Each test calls
// start() itself, because the moment the simulator appears is part of what is tested.
class SimLinkTest : public SimLinkHarness {
 protected:
  void SetUp() override {
    SimLinkHarness::SetUp();
    world.setUser(lf_userAtSchiphol());
  }
};

// The registrations as the simulator saw them, in order.
std::vector<std::string> lf_expectedRegistrations() {
  // The result is compared as a whole vector, so a registration that is added, dropped, reworded
  // or moved fails the test. The order is the order of the calls, not of the numbers: event 205 is
  // subscribed before 204, and definition 405 is filled before 404.
  std::vector<std::string> r = {
      "SubscribeToSystemEvent 201 Sim",
      "SubscribeToSystemEvent 202 ObjectAdded",
      "SubscribeToSystemEvent 203 ObjectRemoved",
      "SubscribeToSystemEvent 205 FlightLoaded",
      "SubscribeToSystemEvent 204 Frame",
      "AddToDataDefinition 407 TITLE|(none)|STRINGV",
      "AddToDataDefinition 408 ATC MODEL|(none)|STRING32",
      "AddToDataDefinition 409 SIM ON GROUND|Bool|INT64",
  };
  // Name and unit pairs shared by definitions 402 and 403. SimConnect delivers a definition's
  // values in the order they were added and without names, so this order must agree with the
  // struct the values are copied to or from. Latitude and longitude are in degrees, the three
  // angles in radians.
  const char* position[][2] = {{"Plane Latitude", "degree"},
                               {"Plane Longitude", "degree"},
                               {"Plane Pitch degrees", "radians"},
                               {"Plane Bank degrees", "radians"},
                               {"Plane Heading degrees true", "radians"},
                               {"Plane Altitude", "feet"}};
  for (auto& p : position) r.push_back(fmt::format("AddToDataDefinition 402 {}|{}|FLOAT64", p[0], p[1]));
  // With these two, definition 402 holds eight FLOAT64 values, as many as the blocks in the
  // position tests carry. The sixth is the altitude, which is why a test there writes 3000.0 -
  // step in sixth place and reads it back as altitudeFt.
  r.push_back("AddToDataDefinition 402 Vertical Speed|feet per second|FLOAT64");
  r.push_back("AddToDataDefinition 402 Airspeed True|knots|FLOAT64");
  // Definition 403 starts with the same six values and adds six more, of which the last four are
  // INT64. Each value takes 8 bytes, so a complete block is 12 * 8 = 96 bytes.
  for (auto& p : position) r.push_back(fmt::format("AddToDataDefinition 403 {}|{}|FLOAT64", p[0], p[1]));
  for (const char* s :
       {"Plane Alt Above Ground|feet|FLOAT64", "Ground Velocity|knots|FLOAT64", "ZULU TIME|Seconds|INT64",
        "ZULU DAY OF YEAR|Number|INT64", "ZULU YEAR|Number|INT64", "LIGHT STATES|Mask|INT64"}) {
    r.push_back(std::string("AddToDataDefinition 403 ") + s);
  }
  r.push_back("AddToDataDefinition 405 Static CG to Ground|feet|FLOAT64");
  r.push_back("AddToDataDefinition 405 Static Pitch|radians|FLOAT64");
  // Three 8-byte values and a 32-byte text make 56 bytes for definition 404. The text comes last,
  // behind the numbers.
  for (const char* s : {"Plane Alt Above Ground|feet|FLOAT64", "Ground Altitude|feet|FLOAT64",
                        "SIM ON GROUND|Bool|INT64", "ATC ID|(none)|STRING32"}) {
    r.push_back(std::string("AddToDataDefinition 404 ") + s);
  }
  // The number is the client event id and the name is the simulator's event. The two spellings
  // turn up separately later: a failed flaps event is reported as 217, while the simulated world
  // records it as FLAPS_SET.
  for (const char* s : {"219 GEAR_SET", "220 ENGINE_AUTO_START", "221 ENGINE_AUTO_SHUTDOWN", "222 THROTTLE_SET",
                        "217 FLAPS_SET", "218 SPOILERS_SET", "207 NAV_LIGHTS_SET", "206 BEACON_LIGHTS_SET",
                        "210 LANDING_LIGHTS_SET", "208 TAXI_LIGHTS_SET", "209 STROBES_SET", "212 LOGO_LIGHTS_SET",
                        "211 CABIN_LIGHTS_SET", "213 ALL_LIGHTS_TOGGLE", "214 FREEZE_LATITUDE_LONGITUDE_SET",
                        "215 FREEZE_ALTITUDE_SET", "216 FREEZE_ATTITUDE_SET"}) {
    r.push_back(std::string("MapClientEventToSimEvent ") + s);
  }
  // One spoiler value and two throttle values, in the order in which SetSpoilersThrottles carries
  // its three numbers.
  for (const char* s :
       {"SPOILERS HANDLE POSITION", "GENERAL ENG THROTTLE LEVER POSITION:1", "GENERAL ENG THROTTLE LEVER POSITION:2"}) {
    r.push_back(fmt::format("AddToDataDefinition 401 {}|percent|FLOAT64", s));
  }
  // The order differs from the mapping order above, and 220 is mapped but has no entry here, which
  // gives 16 entries for 17 mappings.
  for (int id : {207, 206, 210, 208, 209, 212, 211, 213, 217, 218, 219, 221, 222, 214, 215, 216}) {
    r.push_back(fmt::format("AddClientEventToNotificationGroup 301 {} maskable", id));
  }
  r.push_back("SetNotificationGroupPriority 301 1");
  return r;
}

TEST_F(SimLinkTest, ConnectsWithOneSecondRetriesThenRegistersInOrderAndClosesOnStop) {
  // The simulator comes up inside the third retry's callback. Three attempts have failed by then
  // and the next one succeeds, which gives exactly 3 retries and 3 pauses of kSimOpenRetry.
  onRetry = [&](int retry) {
    if (retry == 3) world.start();
  };
  script = [&](int step) {
    if (step == 5) stop();
  };
  run();
  EXPECT_EQ(retries, 3);
  EXPECT_EQ(std::count(pauses.begin(), pauses.end(), kSimOpenRetry), 3);
  // Three failed attempts still show the waiting text a single time, so the message line is not
  // filled with repeats.
  EXPECT_EQ(ui->messageCount("Waiting for MSFS 2020 ..."), 1);
  EXPECT_EQ(gf_simulatorText(), "MSFS 2020 (11.0.282174.999) connected ");
  EXPECT_TRUE(g_flightRunning.load()) << "the \"Sim\" event said the flight runs";

  // The same recording also holds the clean-up calls made on closing, so they are appended here.
  // Definitions are cleared in an order of their own, with 401 before 404 and 405, and the events
  // are unsubscribed by rising number.
  std::vector<std::string> expected = lf_expectedRegistrations();
  for (const char* s : {"407", "408", "409", "402", "403", "401", "404", "405"}) {
    expected.push_back(std::string("ClearDataDefinition ") + s);
  }
  for (const char* s : {"201", "202", "203", "204", "205"}) {
    expected.push_back(std::string("UnsubscribeFromSystemEvent ") + s);
  }
  EXPECT_EQ(world.registrations(), expected);
  EXPECT_EQ(world.openConnections(), 0u) << "a stop closes the connection quietly";
  // The script's own stop() does not show up in stops, which holds the requests made by the code
  // under test. An orderly end must therefore leave it empty.
  EXPECT_TRUE(stops.empty());
}

// The commands sent at once say what became of them: nothing reaches the simulator without a
// connection, and the requests wait out the error stop while the other calls still go.
TEST_F(SimLinkTest, CommandsSentAtOnceSayWhetherTheSimulatorGotThem) {
  const std::uint32_t user = SimWorld::kUserObjectId;
  struct Case {
    const char* name;
    SimCommand command;
    SimSent connected, errorStopped;
  };
  // The two result columns apply while the link is up, first in normal running and then with the
  // error stop set. The two requests turn to NoLink then although the connection still exists,
  // while the spoiler and throttle values are still sent.
  const std::vector<Case> cases = {
      {"in-range request", RequestAircraftInRange{1852}, SimSent::Sent, SimSent::NoLink},
      {"attitude request", RequestStaticAttitude{ObjectId{user}}, SimSent::Sent, SimSent::NoLink},
      {"spoilers and throttles", SetSpoilersThrottles{ObjectId{user}, {0, 0, 0}}, SimSent::Sent, SimSent::Sent},
  };
  // This pass runs before the world is started and before the thread runs, so all three commands
  // must report NoLink.
  for (const Case& c : cases) EXPECT_EQ(gf_simLink().send(c.command), SimSent::NoLink) << c.name << ", no link";
  world.start();
  script = [&](int step) {
    if (step != 3) return;
    for (const Case& c : cases) EXPECT_EQ(gf_simLink().send(c.command), c.connected) << c.name;
    // The flag is set by hand rather than by counting errors, so no restart is requested along
    // with it. It is cleared again before the last send, which is meant to see normal running.
    g_simErrorStop.store(true);
    for (const Case& c : cases) EXPECT_EQ(gf_simLink().send(c.command), c.errorStopped) << c.name << ", error stop";
    g_simErrorStop.store(false);
    // Client events are not sent within the call. They go to a queue for the thread, so the answer
    // is Queued, which says nothing yet about whether the simulator got the event.
    EXPECT_EQ(gf_simLink().send(SendClientEvent{ObjectId{user + 1}, SimClientEvent::GearSet, 1}), SimSent::Queued);
    stop();
  };
  run(20);
  EXPECT_FALSE(gf_simLink().errorStopped());
}

TEST_F(SimLinkTest, SimulatorsQuitStopsTheProgram) {
  world.start();
  // The script does not call stop(), so the thread can finish before the limit of 100 steps only
  // because it reacted to the simulator's quit.
  script = [&](int step) {
    if (step == 3) world.quit();
  };
  run(100);
  EXPECT_LT(steps, 100) << "the thread ends by itself";
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].reason, ExitReason::SimWasClosed);
  // A closed simulator stops the program without a wait, unlike the restarts in the tests below,
  // which carry delays of 10 or 45.
  EXPECT_EQ(stops[0].delay, 0);
  EXPECT_FALSE(g_simLinkUp.load());
  EXPECT_FALSE(g_flightRunning.load());
  EXPECT_NE(log().find("Flight Simulator no longer connected, Kestrove will stop ..."), std::string::npos);
  EXPECT_EQ(world.openConnections(), 0u);
}

// One run of SimOpenTest. In each row exactly one of the two expected texts is filled, and the
// test branches on which one. The name becomes part of the test's name, so it must be letters,
// digits or underscores.
struct OpenCase {
  const char* name;
  const char* appName;
  SimGeneration generation;
  bool msfs2020Setting;
  const char* expectedText;   // connected text, or empty
  const char* expectedError;  // error on the message line, or empty
};

class SimOpenTest : public SimLinkHarness, public ::testing::WithParamInterface<OpenCase> {
 protected:
  // Static because it runs while the base class is still waiting for its argument, when there is
  // no finished object to call a member on.
  static SimWorldConfig configFor(const OpenCase& c) {
    SimWorldConfig config;
    config.generation = c.generation;
    config.applicationName = c.appName;
    return config;
  }
  // The world's generation and application name are fixed when the harness is constructed, so the
  // row has to be turned into a config here; a SetUp() would come too late.
  SimOpenTest() : SimLinkHarness(configFor(GetParam())) {}
};

TEST_P(SimOpenTest, OpenMessageChecksTheGeneration) {
  const OpenCase& c = GetParam();
  // The setting is assigned before the simulator starts, because it is compared with the
  // generation as soon as the open message arrives.
  g_msfs2020.assign(c.msfs2020Setting);
  world.start();
  script = [&](int step) {
    if (step == 3) stop();
  };
  run(10);
  EXPECT_EQ(gf_simulatorText(), c.expectedText);
  // An empty expected error marks a row that must connect. The thread then lives until the script
  // stops it at step 3, while a rejected simulator ends it before the script has run at all.
  if (*c.expectedError == '\0') {
    EXPECT_TRUE(ui->errors().empty());
    EXPECT_EQ(steps, 3);
  } else {
    ASSERT_EQ(ui->errors().size(), 1u);
    EXPECT_EQ(ui->errors()[0], c.expectedError);
    EXPECT_EQ(steps, 0) << "a user error ends the thread at once";
    EXPECT_TRUE(stops.empty()) << "and requests no stop";
    EXPECT_EQ(world.openConnections(), 0u) << "nor leaves its connection open";
  }
}

// A full stop after the name is accepted, but a blank inside it makes the name unknown and gives
// error 77 with the name quoted. A known name that disagrees with the setting gives 71, in both
// directions. The MSFS 2024 text carries no version, unlike the one for MSFS 2020.
INSTANTIATE_TEST_SUITE_P(
    Names, SimOpenTest,
    ::testing::Values(
        OpenCase{"Msfs2020WithFullStop", "KittyHawk.", SimGeneration::Msfs2020, true,
                 "MSFS 2020 (11.0.282174.999) connected ", ""},
        OpenCase{"Msfs2024", "SunRise", SimGeneration::Msfs2024, false, "MSFS 2024 connected ", ""},
        OpenCase{"Msfs2024WhileSet2020", "SunRise", SimGeneration::Msfs2024, true, "",
                 "71: MSFS 2024 is running ..., switch Sim or toggle the Install path checkbox of Kestrove"},
        OpenCase{"Msfs2020WhileSet2024", "KittyHawk", SimGeneration::Msfs2020, false, "",
                 "71: MSFS 2020 is running ..., switch Sim or toggle the Install path checkbox of Kestrove"},
        OpenCase{"BlankInsideName", "Kitty Hawk", SimGeneration::Msfs2020, true, "",
                 "77: \"Kitty Hawk\" not being MSFS 2020 or MSFS 2024 connects ... ? "}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(SimLinkTest, ReadsTheUserAircraftsStateAndIdentity) {
  SimUserAircraft user = lf_userAtSchiphol();
  // Values chosen to need treatment: 60 characters are cut to 48, the model must lose its "$$:"
  // prefix, and an altitude of -11 is stored as 0.
  user.title = std::string(60, 'T');
  user.atcModel = "$$:A20N";
  user.altitudeFt = -11.0;
  user.groundSpeedKt = 0.0;
  world.setUser(user);
  // The wingspan lookup answers for exactly "A20N", so 0.0097 can come back only if the prefix was
  // removed before the lookup. The log shows the same value in meters: 0.0097 * 1852 is 17.96,
  // printed as 18.0.
  gf_setUserAircraftServices({.halfWingspanNm = [](std::string_view t) { return t == "A20N" ? 0.0097 : 0.0; },
                              .maxHalfWingspanNm = [] { return 0.043; },
                              .modelCategory = [](std::string_view) { return kCategoryLarge; },
                              .standNameAtPosition = [](double, double) { return std::string("E7"); },
                              .rememberStand = {}});
  world.start();
  std::optional<UserAircraftState> first;
  std::optional<UserAircraftState> second;
  // A request returns the state known so far, so the call at step 2 still yields latitude 0. Step
  // 40 lies 38 frames later, more than a second at 30 frames a second, so the once-a-second
  // on-ground data has arrived as well.
  script = [&](int step) {
    if (step == 2) {
      EXPECT_TRUE(gf_requestUserOnGroundEverySecond());
      gf_requestUserTitleAndModel();
      first = gf_requestUserPosition();
    }
    if (step == 40) second = gf_requestUserPosition();
    if (step == 45) stop();
  };
  run();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->latitude, 0.0) << "the answer comes with a later call";
  EXPECT_DOUBLE_EQ(second->latitude, 52.3086);
  EXPECT_DOUBLE_EQ(second->altitude, 0.0) << "below 0 is stored as 0";
  EXPECT_EQ(g_userObjectId.load(), ObjectId{SimWorld::kUserObjectId});
  EXPECT_TRUE(g_newSimData.load());
  EXPECT_TRUE(g_userPositionKnown.load());
  EXPECT_TRUE(g_userOnGround.load());
  EXPECT_EQ(gf_userTitle(), std::string(48, 'T'));
  EXPECT_DOUBLE_EQ(g_userHalfWingspan.load(), 0.0097);
  EXPECT_TRUE(g_userModelKnown.load());
  EXPECT_EQ(gf_userStandText(), "E7");
  EXPECT_NE(log().find("SimConnect: User aircraft model: A20N, half wing span: 18.0 meter, category: "),
            std::string::npos);
}

TEST_F(SimLinkTest, UserAircraftJumpRestartsAfter45Seconds) {
  world.start();
  // The first request stores the starting place, the aircraft moves at step 4, and the second
  // request sees the new one. Without the early request there would be no earlier position to
  // measure the jump from.
  script = [&](int step) {
    if (step == 2 || step == 6) gf_requestUserPosition();
    if (step == 4) {
      SimUserAircraft moved = lf_userAtSchiphol();
      // One minute of latitude is one nautical mile, so 10.5 / 60 = 0.175 degrees takes the
      // aircraft from 52.3086 to 52.4836.
      moved.latitude += 10.5 / 60.0;  // 10.5 nautical miles north
      world.setUser(moved);
    }
    if (step == 8) stop();
  };
  run();
  ASSERT_EQ(stops.size(), 1u) << "the first data set far from 0, 0 is no jump";
  EXPECT_EQ(stops[0].reason, ExitReason::Restart);
  EXPECT_EQ(stops[0].delay, 45);
  EXPECT_NE(log().find("Teleport\n"), std::string::npos);
}

TEST_F(SimLinkTest, AiCreationIsMatchedReleasedFrozenMovedLitAndRemoved) {
  // The first number comes back below as the live aircraft's heightAboveGround, 6.0.
  world.addInstalledTitle("Livery KLM", 6.0, -0.01);
  world.addInstalledTitle("Livery Static", 5.0, 0.0);
  world.start();
  // Stays 0 until the creation result names the object at step 8. The later steps and the event
  // filter after the run depend on it.
  std::uint32_t live = 0;
  std::uint32_t positionTicks = 0;
  // takeResults() gathers what the link has produced so far and resultsOf() picks one type out of
  // it. Calling it at the top of each step lets the script use a result as soon as it is there.
  script = [&](int step) {
    takeResults();
    if (step == 2) {
      gf_requestUserPosition();
      gf_queueCreate(lf_request("KLM123", "Livery KLM", kLiveHexId));
      gf_queueCreate(lf_request("1*", "Livery Static", kStaticHexId));
    }
    // Both created aircraft are in the world by now. Neither may be reported as OtherInRange,
    // since they belong to the program.
    if (step == 6) requestAircraftInRange();
    if (step == 8) {
      auto created = resultsOf<LiveCreated>();
      // A failed ASSERT inside the lambda leaves the lambda but not the test. The later steps
      // would then still run, with live at 0.
      ASSERT_EQ(created.size(), 1u);
      live = gf_idValue(created[0].object);
      // Each of the seven lights produces an event, including those that are 0. In order: nav 1,
      // beacon 1, landing 0, taxi 1, strobes 0, logo 1, cabin 0, as expected below.
      gf_setLights(ObjectId{live}, LightSet{1, 1, 0, 1, 0, 1, 0});
      gf_queueClientEvent(ObjectId{live}, SimClientEvent::FlapsSet, 10240);
    }
    // Steps 8 to 17 make ten ticks, each with one hand-over, which is the positionTicks value
    // checked below. The removal at step 20 comes after the last of them.
    if (step >= 8 && step < 18) {
      // The engine's tick: one block per aircraft, then the hand-over.
      PositionUpdate p{{52.31 + step * 1e-5, 4.77, 0.0, 0.0, 1.0, 6.0, 0.0, 12.0}, ObjectId{live}};
      g_positionBuffers[0].push_back(p);
      g_positionBuffers[0].push_back(PositionUpdate{p.block, kNoObject});  // no object yet: skipped
      if (gf_handOverPositions()) ++positionTicks;
    }
    if (step == 20) gf_queueRemove(ObjectId{live});
    if (step == 25) stop();
  };
  run();
  // Collects what was produced after the script's last call to takeResults().
  takeResults();

  auto liveCreated = resultsOf<LiveCreated>();
  ASSERT_EQ(liveCreated.size(), 1u);
  EXPECT_EQ(liveCreated[0].hex, kLiveHexId);
  EXPECT_DOUBLE_EQ(liveCreated[0].heightAboveGround, 6.0) << "height above ground of the new object";
  auto staticCreated = resultsOf<StaticCreated>();
  ASSERT_EQ(staticCreated.size(), 1u) << "hex id 10000 is a static aircraft";
  EXPECT_EQ(staticCreated[0].hex, kStaticHexId);
  EXPECT_TRUE(resultsOf<OtherInRange>().empty()) << "the static's callsign ends in *";

  // A static aircraft is taken from the simulator's AI and frozen in place, altitude and attitude,
  // although no test step asks for it.
  auto statics = world.object(gf_idValue(staticCreated[0].object));
  ASSERT_TRUE(statics.has_value());
  EXPECT_FALSE(statics->aiControlled);
  EXPECT_TRUE(statics->frozenLatLon && statics->frozenAltitude && statics->frozenAttitude);

  EXPECT_EQ(positionTicks, 10u);
  auto events = world.eventsSent();
  // The static aircraft gets freeze events too, so the list is narrowed to the live object. The
  // order counts: the three freezes come before the lights, and the flaps event queued after the
  // lights goes last.
  std::vector<std::string> forLive;
  for (const SimEventSent& e : events) {
    if (e.objectId == live) forLive.push_back(fmt::format("{}={}", e.name, e.data));
  }
  std::vector<std::string> expectedEvents = {"FREEZE_LATITUDE_LONGITUDE_SET=1",
                                             "FREEZE_ALTITUDE_SET=1",
                                             "FREEZE_ATTITUDE_SET=1",
                                             "NAV_LIGHTS_SET=1",
                                             "BEACON_LIGHTS_SET=1",
                                             "LANDING_LIGHTS_SET=0",
                                             "TAXI_LIGHTS_SET=1",
                                             "STROBES_SET=0",
                                             "LOGO_LIGHTS_SET=1",
                                             "CABIN_LIGHTS_SET=0",
                                             "FLAPS_SET=10240"};
  EXPECT_EQ(forLive, expectedEvents);

  auto removed = resultsOf<ObjectRemoved>();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(gf_idValue(removed[0].object), live);
  EXPECT_FALSE(world.object(live).has_value());
}

TEST_F(SimLinkTest, PositionBlocksAreWrittenOnEveryFrame) {
  std::uint32_t other = world.addForeignAircraft("DLH4", 52.31, 4.77, 3000.0, false);
  world.start();
  // Blocks are handed over in steps 3 to 32, which is 33 - 3 = 30 steps and therefore 30 expected
  // writes. The stop comes at step 35 to leave time for the last one.
  constexpr int kFirst = 3;
  constexpr int kLast = 33;
  std::uint64_t writesBefore = 0;
  script = [&](int step) {
    if (step == kFirst) {
      gf_requestUserPosition();
      // Earlier writes to this aircraft are subtracted, so the difference counts just those made
      // from the blocks below.
      writesBefore = world.object(other)->positionWrites;
    }
    if (step >= kFirst && step < kLast) {
      // The altitude changes with each step, so the final value shows which block was written
      // last: 3000 - 32 = 2968.
      g_positionBuffers[0].push_back(
          PositionUpdate{{52.31, 4.77, 0.0, 0.0, 0.0, 3000.0 - step, -5.0, 250.0}, ObjectId{other}});
      g_positionBuffers[0].push_back(
          PositionUpdate{{1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, ObjectId{1}});  // the user's id
      ASSERT_TRUE(gf_handOverPositions());
    }
    if (step == kLast + 2) stop();
  };
  run();
  auto o = world.object(other);
  EXPECT_EQ(o->positionWrites - writesBefore, static_cast<std::uint64_t>(kLast - kFirst));
  EXPECT_DOUBLE_EQ(o->altitudeFt, 3000.0 - (kLast - 1));
  EXPECT_DOUBLE_EQ(world.object(SimWorld::kUserObjectId)->latitude, 52.3086) << "the user's block is skipped";
}

TEST_F(SimLinkTest, OtherAircraftInRangeAreReportedUpTo2500FeetWithAnAtcId) {
  world.start();
  struct Other {
    const char* atcId;
    double altitudeFt;
    bool reported;
  };
  // 2500.0 is still reported and 2500.5 no longer is. An empty ATC id and one that ends in * are
  // left out at any height, here shown at 100 and 0 feet.
  const Other others[] = {{"BAW1", 2500.0, true}, {"BAW2", 2500.5, false}, {"", 100.0, false}, {"7*", 0.0, false}};
  std::vector<std::uint32_t> ids;
  script = [&](int step) {
    takeResults();
    if (step == 2) gf_requestUserPosition();
    if (step == 4) {
      // The ids are kept in the order of the table, so ids[0] is BAW1 and ids[2] is the aircraft
      // with the empty callsign.
      for (const Other& o : others) ids.push_back(world.addForeignAircraft(o.atcId, 52.32, 4.77, o.altitudeFt, false));
    }
    if (step == 6) requestAircraftInRange();  // first sight: announced, not ours
    // The first request only announces the aircraft in the log, so a second one is needed before
    // BAW1 is reported.
    if (step == 8) requestAircraftInRange();
    if (step == 10) stop();
  };
  run();
  takeResults();
  auto reported = resultsOf<OtherInRange>();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(gf_idValue(reported[0].object), ids[0]);
  EXPECT_DOUBLE_EQ(reported[0].heightAboveGround, 2500.0);
  EXPECT_NE(log().find("just created, but not by Kestrove, oid: " + std::to_string(ids[2]) + ", callsign \"\" unknown"),
            std::string::npos);
}

TEST_F(SimLinkTest, RefusedTitleIsReportedAndRemembered) {
  world.start();
  script = [&](int step) {
    takeResults();
    // The title was not added to the world's installed ones, so the call itself goes through and
    // the refusal comes back later as an answer. That gives CreationFailed, not CreationLost.
    if (step == 2) gf_queueCreate(lf_request("KLM9", "Not Installed", kLiveHexId));
    if (step == 8) stop();
  };
  run();
  takeResults();
  auto failed = resultsOf<CreationFailed>();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].hex, kLiveHexId);
  EXPECT_TRUE(g_sentCreations.empty());

  // These lists are global and outlive a test. They are emptied before use and again at the end,
  // so that refusals do not add up across tests towards the limit of 20.
  g_notCreatedTitles.clear();
  g_notCreatedTypes.clear();
  AircraftPerfData aircraft;
  aircraft.identity.callsign = "KLM9";
  aircraft.identity.type = "B738";
  aircraft.identity.airline = "KLM";
  {
    std::string title = "Not Installed";
    aircraft.liveryTitle = title;
    gf_liveryNotCreated(aircraft);
  }  // the title the record pointed at is gone; the list keeps its own copy
  EXPECT_TRUE(gf_isNotCreatedTitle("Not Installed"));
  EXPECT_EQ(ui->messages().back(), "KLM9 \"Not Installed\" could not be created by your Sim!");
  // The list is built from type and airline, with two leading blanks, and not from the title.
  EXPECT_EQ(gf_notCreatedLiveries(), std::vector<std::string>{"  B738 KLM"});
  g_notCreatedTitles.clear();
  g_notCreatedTypes.clear();
}

// Needs no simulator, so it uses no fixture and calls gf_liveryNotCreated() directly.
TEST(SimNotCreated, TwentiethRefusedTitleGivesUpWithError81) {
  g_notCreatedTitles.clear();
  g_notCreatedTypes.clear();
  AircraftPerfData aircraft;
  aircraft.identity.type = "A320";
  aircraft.identity.airline = "EZY";
  for (int i = 1; i <= 21; ++i) {
    // Each round has a new title but the same type and airline. The titles are counted one by one,
    // while the list for the user keeps a single entry. Rounds 1 to 19 pass, and 20 and 21 both
    // raise the error, so it is not a one-time event.
    std::string title = "Livery " + std::to_string(i);
    aircraft.liveryTitle = title;
    if (i < 20) {
      EXPECT_NO_THROW(gf_liveryNotCreated(aircraft)) << i;
    } else {
      try {
        gf_liveryNotCreated(aircraft);
        ADD_FAILURE() << "refusal " << i << " must raise error 81";
      } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "81: there are too many liveries that could not be created by MSFS!, see Log.txt");
      }
    }
  }
  EXPECT_EQ(gf_notCreatedLiveries(), std::vector<std::string>{"  A320 EZY"}) << "repeats listed once";
  g_notCreatedTitles.clear();
  g_notCreatedTypes.clear();
}

TEST_F(SimLinkTest, ErrorStopStillSendsRemovalsAndGivesUpCreations) {
  world.addInstalledTitle("Livery KLM");
  std::uint32_t other = world.addForeignAircraft("KLM1", 52.31, 4.77, 0.0, true);
  world.start();
  script = [&](int step) {
    takeResults();
    if (step == 2) {
      gf_requestUserPosition();
      // The call returns the running count of errors. The third one raises the error stop and asks
      // for a restart with a delay of 10.
      EXPECT_EQ(gf_simRequestError(), 1);
      EXPECT_EQ(gf_simRequestError(), 2);
      EXPECT_TRUE(stops.empty()) << "the first two errors are only counted";
    }
    if (step == 4) {
      EXPECT_EQ(gf_simRequestError(), 3);
      // Both are queued after the error stop has begun. The removal still goes out, so no aircraft
      // is left behind, while the creation is dropped and reported as CreationLost.
      gf_queueCreate(lf_request("KLM77", "Livery KLM", kLiveHexId));
      gf_queueRemove(ObjectId{other});
    }
    if (step == 10) stop();
  };
  run();
  takeResults();
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].reason, ExitReason::Restart);
  EXPECT_EQ(stops[0].delay, 10);
  EXPECT_TRUE(g_simErrorStop.load());
  EXPECT_GE(ui->messageCount("SimConnect request error 3, see Log.txt"), 1);
  EXPECT_FALSE(world.object(other).has_value()) << "the removal went out in the error stop";
  auto lost = resultsOf<CreationLost>();
  ASSERT_EQ(lost.size(), 1u) << "the engine learns that the creation was dropped";
  EXPECT_EQ(lost[0].hex, kLiveHexId);
  // Neither the removed aircraft nor the dropped creation is left in the world.
  EXPECT_EQ(world.aiObjects().size(), 0u);
}

TEST_F(SimLinkTest, CreationsThatAreNeverAnsweredAreGivenUp) {
  SimWorldConfig silent;
  silent.answerCreations = false;
  SimWorld quiet(silent);
  // The link talks to whichever world is installed, so this one replaces the fixture's. It is a
  // local object, and the fixture's world is put back at the end before this one is destroyed.
  gf_installSimWorld(&quiet);
  quiet.start();
  script = [&](int step) {
    quiet.advanceFrames(1);  // the harness advances its own world; this one is in use
    takeResults();
    if (step == 2) gf_queueCreate(lf_request("KLM5", "Any", kLiveHexId));
    // Each step advances one frame. The creation is queued at step 2, so stopping 5 steps past the
    // timeout leaves about three steps for giving up and reporting it.
    if (step == static_cast<int>(kSentCreationTimeoutFrames) + 5) stop();
  };
  run();
  takeResults();
  auto lost = resultsOf<CreationLost>();
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].hex, kLiveHexId);
  EXPECT_TRUE(g_sentCreations.empty());
  EXPECT_NE(log().find("creation of KLM5 (hex id 4840384) was not answered by the simulator, given up"),
            std::string::npos);
  EXPECT_TRUE(quiet.violations().empty());
  gf_installSimWorld(&world);
}

TEST_F(SimLinkTest, CreationRefusedAtTheCallIsCountedAndGivenUp) {
  world.start();
  script = [&](int step) {
    takeResults();
    if (step == 2) {
      // Makes the call itself fail, in contrast to a refused title, where the call succeeds and
      // the refusal follows later. The failure counts as a request error, and the creation is
      // given up as CreationLost with nothing kept in g_sentCreations.
      world.failNext("AICreateNonATCAircraft");
      gf_queueCreate(lf_request("KLM6", "Any", kLiveHexId));
    }
    if (step == 5) stop();
  };
  run();
  takeResults();
  EXPECT_EQ(g_simRequestErrors.load(), 1);
  EXPECT_TRUE(g_sentCreations.empty());
  EXPECT_EQ(resultsOf<CreationLost>().size(), 1u);
  EXPECT_NE(log().find("! Simcon call to create ac in sim failed, hexid:4840384, liv: \"Any\", callsign: KLM6"),
            std::string::npos);
}

TEST_F(SimLinkTest, FailedFlapsEventShowsItsIdAfterOneRelease) {
  std::uint32_t other = world.addForeignAircraft("KLM2", 52.31, 4.77, 0.0, true);
  world.start();
  script = [&](int step) {
    if (step == 2) {
      gf_requestUserPosition();
      // The failure hits the next TransmitClientEvent call, which is the flaps event because it
      // was queued first. The release of the aircraft is a different call and is not affected.
      world.failNext("TransmitClientEvent");
      gf_queueClientEvent(ObjectId{other}, SimClientEvent::FlapsSet, 3072);
      gf_queueClientEvent(ObjectId{other}, SimClientEvent::GearSet, 1);
    }
    if (step == 5) stop();
  };
  run();
  // 217 is the client event id mapped to FLAPS_SET in the registrations.
  EXPECT_GE(ui->messageCount("SimConnect TransmitClientEvent: 217 fails"), 1);
  auto events = world.eventsSent();
  ASSERT_EQ(events.size(), 1u) << "the events after the failed one still go out";
  EXPECT_EQ(events[0].name, "GEAR_SET");
  EXPECT_FALSE(world.object(other)->aiControlled) << "released before the flaps event";
}

// Builds an exception message as the simulator would deliver it. The send id names the call it
// answers, and the index the parameter at fault. Fields not given stay zero.
std::vector<std::uint64_t> lf_exception(std::uint32_t number, std::uint32_t sendId, std::uint32_t index = 0) {
  ScRecvException e{};
  e.exception = number;
  e.sendId = sendId;
  e.index = index;
  return gf_simMessage(ScRecvId::Exception, e);
}

TEST_F(SimLinkTest, ExceptionsAndUnknownMessagesAreHandledByTheirNumber) {
  world.start();
  script = [&](int step) {
    // Sent before the user position is requested, to show that this exception is not logged at
    // that stage. The same exception is sent again at step 4, as number 3, and must then be
    // logged.
    if (step == 1) world.injectMessage(lf_exception(ScException::UnrecognizedId, 1));
    if (step == 2) {
      EXPECT_EQ(log().find("SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID"), std::string::npos)
          << "silent while the user position is unset";
      gf_requestUserPosition();
    }
    if (step == 4) {
      // The send id 987654 matches no call the link made, so exception 22 cannot be tied to a
      // creation and must leave no CreationFailed. Number 11 goes to the message line instead of
      // the log.
      for (std::uint32_t n : {3u, 11u, 19u, 22u, 23u, 24u, 42u}) world.injectMessage(lf_exception(n, 987654));
      for (std::uint32_t id : {12u, 16u, 27u, 99u}) {
        ScRecv head{};
        world.injectMessage(gf_simMessage(id, head));
      }
    }
    if (step == 6) stop();
  };
  run();
  std::string text = log();
  for (const char* line : {"===> SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID\n", "SIMCON EXCEP 19\n",
                           "===> Simconnect Exception: load flight plan failed\n", "SIMCON EXCEP 24\n",
                           "===> SIMCON EXCEP 42\n", "! Unknown Dispatch dwID 99\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // Message kinds 12, 16 and 27 are passed over without a word, while 99 is logged as unknown.
  for (const char* absent : {"dwID 12", "dwID 16", "dwID 27", "SIMCON EXCEP 22", "SIMCON EXCEP 11"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
  EXPECT_GE(ui->messageCount("SimConnect: too many objects (max 1000)"), 1);
  takeResults();
  EXPECT_TRUE(resultsOf<CreationFailed>().empty()) << "exception 22 of no sent creation";
  EXPECT_TRUE(stops.empty());
}

TEST_F(SimLinkTest, VersionMismatchEndsTheThreadWithError95) {
  world.start();
  bool runningBefore = false;
  script = [&](int step) {
    if (step == 2) {
      // Taken before the error arrives, because the flag is cleared when the thread ends. Without
      // it, the final false could just as well mean that the flight had never run.
      runningBefore = g_flightRunning.load();
      world.injectMessage(lf_exception(ScException::VersionMismatch, 1, 4));
    }
  };
  run(20);
  EXPECT_TRUE(runningBefore);
  EXPECT_EQ(steps, 2);
  ASSERT_EQ(ui->errors().size(), 1u);
  EXPECT_EQ(ui->errors()[0], "95: Simconnect Version Mismatch, dwindex: 4 ");
  EXPECT_TRUE(stops.empty());
  EXPECT_FALSE(g_flightRunning.load()) << "the flight ran when the error came, but nothing serves it now";
}

TEST_F(SimLinkTest, TextsFromTheSimulatorAreReadWithinTheirFields) {
  world.start();
  // Builds a data reply for the user aircraft with a text of the chosen length and no terminating
  // zero, so the reader has to find the end from the size.
  auto objectData = [](SimRequest request, std::size_t bytes, char fill) {
    ScRecvSimObjectData head{};
    head.requestId = gf_idValue(request);
    head.objectId = SimWorld::kUserObjectId;
    std::vector<std::byte> block(bytes, static_cast<std::byte>(fill));
    return gf_simMessage(ScRecvId::SimObjectData, head, block);
  };
  script = [&](int step) {
    if (step == 2) {
      world.injectMessage(objectData(SimRequest::UserTitle, 16, 'X'));  // no terminating zero
      // The model field is a STRING32, so 32 of the 40 characters are expected in the log.
      world.injectMessage(objectData(SimRequest::UserModel, 40, 'Y'));  // longer than its field
    }
    if (step == 4) {
      ScRecvOpen open{};
      // The version is set to four bytes that read as "AAAA". A reader that ran past the end of
      // the name would bring them into the error text, which must hold exactly 256 times K.
      std::memset(open.applicationName, 'K', sizeof open.applicationName);  // fills the field, no zero
      open.applicationVersionMajor = 0x41414141;
      world.injectMessage(gf_simMessage(ScRecvId::Open, open));
    }
  };
  run(20);
  EXPECT_EQ(gf_userTitle(), std::string(16, 'X'));
  EXPECT_NE(log().find("model raw: " + std::string(32, 'Y') + " \n"), std::string::npos);
  ASSERT_EQ(ui->errors().size(), 1u);
  EXPECT_EQ(ui->errors()[0], "77: \"" + std::string(256, 'K') + "\" not being MSFS 2020 or MSFS 2024 connects ... ? ");
}

// What a lying size field claims when no other size is given.
constexpr std::uint32_t kClaimedSize = 4096;

// A message whose own size field claims more than the dispatch delivered: every kind the link reads
// is read within the delivered bytes (AddressSanitizer catches a read past them), and a kind whose
// fixed part was not delivered whole is passed over.
TEST_F(SimLinkTest, SizeFieldsClaimingMoreThanWasDeliveredAreNotTrusted) {
  // Overwrites the size field in the message's own copy. The vector keeps its length, so the
  // dispatch still delivers the true number of bytes.
  const auto lying = [](std::vector<std::uint64_t> message, std::uint32_t claimed = kClaimedSize) {
    reinterpret_cast<ScRecv*>(message.data())->size = claimed;
    return message;
  };
  const auto objectData = [&](std::uint32_t recvId, SimRequest request, std::uint32_t objectId, std::size_t bytes,
                              char fill) {
    ScRecvSimObjectData head{};
    head.requestId = gf_idValue(request);
    head.objectId = objectId;
    const std::vector<std::byte> block(bytes, static_cast<std::byte>(fill));
    return lying(gf_simMessage(recvId, head, block));
  };
  const auto shortOf = [&](std::uint32_t recvId, std::size_t fixedSize) {
    ScRecvEvent event{};  // head and three numbers, less than any fixed part claimed below
    event.eventId = gf_idValue(SimEvent::ObjectAdded);
    event.data = 999;
    return lying(gf_simMessage(recvId, event), static_cast<std::uint32_t>(fixedSize));
  };
  const std::uint32_t other = SimWorld::kUserObjectId + 50;
  g_newSimData.store(false);  // the main loop's flag, left set by earlier tests
  world.start();
  // The whole batch is injected in step 2 and the script does not call stop(). The quit message at
  // the end of the batch has to end the thread.
  script = [&](int step) {
    if (step != 2) return;
    // Texts: read up to the delivered end, not up to the claimed one.
    world.injectMessage(objectData(ScRecvId::SimObjectData, SimRequest::UserTitle, 1, 16, 'X'));
    world.injectMessage(objectData(ScRecvId::SimObjectData, SimRequest::UserModel, 1, 8, 'Y'));
    // Blocks shorter than their layout: passed over.
    world.injectMessage(objectData(ScRecvId::SimObjectData, SimRequest::StaticCg, other, 8, 'A'));
    // The on-ground value is registered as INT64, so 4 bytes are half of it.
    world.injectMessage(objectData(ScRecvId::SimObjectData, SimRequest::UserOnGround, 1, 4, 'B'));
    world.injectMessage(objectData(ScRecvId::SimObjectData, SimRequest::UserPosition, 1, 24, 'C'));
    // Definition 404 adds up to 56 bytes, so 40 bytes cut the block short within the ATC id.
    world.injectMessage(objectData(ScRecvId::SimObjectDataByType, SimRequest::AircraftInRange, other, 40, 'D'));
    // Fixed parts claimed whole but delivered cut short.
    ScRecv head{};
    world.injectMessage(lying(gf_simMessage(ScRecvId::Exception, head), sizeof(ScRecvException)));
    world.injectMessage(lying(gf_simMessage(ScRecvId::Event, head), sizeof(ScRecvEvent)));
    world.injectMessage(shortOf(ScRecvId::EventObjectAddRemove, sizeof(ScRecvEventObjectAddRemove)));
    world.injectMessage(shortOf(ScRecvId::EventFilename, sizeof(ScRecvEventFilename)));
    ScRecvEvent named{};
    std::vector<std::byte> name(200, static_cast<std::byte>('K'));  // no terminating zero
    // The name starts earlier than in a real open message and the fixed part is incomplete. If it
    // were evaluated, error 77 would appear, and the check for no errors below rules that out.
    world.injectMessage(lying(gf_simMessage(ScRecvId::Open, named, name), sizeof(ScRecvOpen)));
    // Frame events: the rate is taken from the 30th, which is among these.
    for (int i = 0; i < 30; ++i) world.injectMessage(shortOf(ScRecvId::EventFrame, sizeof(ScRecvEventFrame)));
    // The quit needs nothing beyond the message head, which is delivered whole, so it is obeyed
    // despite the larger size it claims.
    world.injectMessage(lying(gf_simMessage(ScRecvId::Quit, head), sizeof(ScRecvQuit) + 64));
  };
  run(10);
  EXPECT_EQ(gf_userTitle(), std::string(16, 'X'));
  EXPECT_NE(log().find("model raw: YYYYYYYY \n"), std::string::npos) << log();
  EXPECT_TRUE(ui->errors().empty()) << ui->errors()[0];
  EXPECT_EQ(log().find("SIMCON EXCEP"), std::string::npos);
  EXPECT_FALSE(g_newSimData.load()) << "no on-ground reply taken from 4 bytes";
  {
    // The simulated user state is shared under this mutex. The block ends the lock before the
    // results are taken.
    std::lock_guard lock(g_userStateMutex);
    EXPECT_TRUE(gf_isUnsetPosition(g_simUserAircraft.latitude, g_simUserAircraft.longitude))
        << "no position taken from 24 bytes";
  }
  takeResults();
  EXPECT_TRUE(resultsOf<StaticAttitude>().empty());
  EXPECT_TRUE(resultsOf<OtherInRange>().empty());
  EXPECT_TRUE(resultsOf<ObjectRemoved>().empty());
  EXPECT_EQ(g_simFrameRate.load(), 0.0f) << "the 30th frame event had no rate delivered";
  ASSERT_EQ(stops.size(), 1u) << "the new-file event still acts: it reads nothing";
  // The restart comes from the new-file event. The quit later in the batch ends the thread but
  // adds no second stop.
  EXPECT_EQ(stops[0].reason, ExitReason::Restart);
  EXPECT_LT(steps, 10) << "the quit still ends the link";
}

TEST_F(SimLinkTest, UserStandIsRememberedWhenTheThreadEndsStandingStill) {
  // Standing still includes 2.0 knots: the stand is remembered at 0.0 and 2.0, but not at 2.5.
  for (double groundSpeed : {0.0, 2.0, 2.5}) {
    std::vector<std::string> remembered;
    gf_setUserAircraftServices({.halfWingspanNm = {},
                                .maxHalfWingspanNm = {},
                                .modelCategory = {},
                                .standNameAtPosition = [](double, double) { return std::string("E7"); },
                                .rememberStand = [&](const std::string& s) { remembered.push_back(s); }});
    SimUserAircraft user = lf_userAtSchiphol();
    user.groundSpeedKt = groundSpeed;
    world.setUser(user);
    world.start();
    // The same fixture runs the thread three times, so the step counter has to start again for the
    // script's step numbers to fit.
    steps = 0;
    script = [&](int step) {
      if (step == 2) {
        // Both requests are made so that the on-ground state and the position are known at the
        // end. Stopping at step 35 leaves more than 30 frames, a second, for the repeated data.
        gf_requestUserOnGroundEverySecond();
        gf_requestUserPosition();
      }
      if (step == 35) stop();
    };
    run();
    EXPECT_EQ(remembered.size(), groundSpeed <= 2.0 ? 1u : 0u) << groundSpeed;
    if (!remembered.empty()) {
      EXPECT_EQ(remembered[0], "E7");
    }
    // Clears the stop and the user aircraft, so that the next speed starts without the stop
    // request or the stand of this round.
    resetStop();
    gf_resetUserAircraft();
  }
}

TEST_F(SimLinkTest, RemovalOfTheUsersOwnIdIsOnlyLogged) {
  world.start();
  script = [&](int step) {
    if (step == 2) gf_requestUserPosition();
    // The removal is written to the log but not carried out: the user's aircraft stays in the
    // world and no request error is counted.
    if (step == 4) gf_queueRemove(ObjectId{SimWorld::kUserObjectId});
    if (step == 6) stop();
  };
  run();
  EXPECT_TRUE(world.object(SimWorld::kUserObjectId).has_value());
  EXPECT_NE(log().find("!Simconnect call to remove AI ac with objectId 1\n"), std::string::npos);
  EXPECT_EQ(g_simRequestErrors.load(), 0);
}

TEST_F(SimLinkTest, LoadedFlightRestartsAfter45Seconds) {
  world.start();
  script = [&](int step) {
    // Loading a flight reaches the link as the subscribed FlightLoaded event and asks for the same
    // restart after 45 as a jump of the user aircraft.
    if (step == 3) world.loadFlight("flights/other.FLT");
    if (step == 5) stop();
  };
  run();
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].reason, ExitReason::Restart);
  EXPECT_EQ(stops[0].delay, 45);
  EXPECT_NE(log().find("===> New file loaded"), std::string::npos);
}

TEST_F(SimLinkTest, FrameRateIsTakenFromEveryThirtiethFrame) {
  world.start();
  // The value is noted at the start of each step, so seen[k] belongs to step k + 1. seen[29] is
  // read in step 30, before the 30th frame is dispatched, and seen[30] is the first to show the
  // rate.
  std::vector<float> seen;
  script = [&](int step) {
    seen.push_back(g_simFrameRate.load());
    if (step == 33) stop();
  };
  run();
  // The frame of step n is dispatched after step n's script ran.
  EXPECT_EQ(seen[29], 0.0f);
  EXPECT_EQ(seen[30], 30.0f);
}

}  // namespace
}  // namespace kvt::test
