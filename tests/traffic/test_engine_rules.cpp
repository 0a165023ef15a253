// The AI engine's rules one by one, without a simulator: the commands and their client events,
// the removal of an aircraft in every object state, the intake's drops, the simulator's results
// and the settling, the creation pacing and the report tests.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "airports/link_hooks.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "app/run_services.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/message_line.h"
#include "core/ui_seam.h"
#include "links/rt_readers.h"
#include "links/rt_state.h"
#include "links/sim_flight_plans.h"
#include "links/sim_ids.h"
#include "model/sim_not_created.h"
#include "links/sim_queues.h"
#include "links/traffic_queue.h"
#include "refdata/dbase.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "tests/support/recording_ui.h"
#include "tests/support/typed_ids.h"

namespace kvt {
namespace {

// Calls the engine's functions directly and checks the global lists, queues and settings they
// leave behind. The simulator's side is played by the tests: they queue results such as
// LiveCreated or CreationFailed, let gf_processSimResults work them off, and read the commands
// meant for the link from g_simOutbox. Because the state is global, the fixture clears it before
// and after each test, and several table tests clear it again between their cases. Dates are
// ticks, 100 to the second, as the 300 ticks for 3 s below show.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Hands the value back whatever the second argument is, so the performance figures of lf_perf do
// not differ from run to run.
double lf_noVariation(double value, double) { return value; }

// Type and airline are fixed, so two records made here differ only by callsign and category.
AircraftPerfData lf_perf(const std::string& callsign, ModelCategory category = kCategoryLarge) {
  FlightIdentity id;
  id.callsign = callsign;
  id.type = "A320";
  id.airline = "EZY";
  AircraftPerfData d(std::move(id), PerfSource{0.01, category, &lf_noVariation});
  d.category = category;
  gf_setMotionValues(d);
  return d;
}

// The altitude follows from the airborne flag, 5000 or 0, so a test cannot build a flying report
// at height zero by accident. Fields not set here, such as hold, keep their defaults.
PositionReport lf_report(double lat, double lon, double gs, bool airborne, std::int32_t due) {
  PositionReport r;
  r.latitude = lat;
  r.longitude = lon;
  r.groundSpeed = gs;
  r.airborne = airborne;
  r.altitude = airborne ? 5000 : 0;
  r.dueTick = due;
  return r;
}

class EngineRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random folder name keeps test processes that run at the same time from writing to one
    // Log.txt.
    std::random_device rd;
    folder = std::filesystem::temp_directory_path() / ("kvt_rules_" + std::to_string(rd()));
    std::filesystem::create_directories(folder);
    gf_openLogFileAt(folder / "Log.txt");
    ui = std::make_shared<test::RecordingUi>();
    gf_setUiSink(ui);
    gf_resetMessageLine();  // empty, as a new process finds it (a test before may have left an error)
    gf_resetAllParametersToDefaults();
    g_randomKey.assign(false);
    gf_clearAi();
    gf_initAiContainers();
    gf_resetSimQueues();
    g_validModels = {"A320", "C172"};
    g_largeModels = {"A320"};
    gf_bindParkingLinkHooks();  // the park airport reaches the traffic reader as in the program
  }
  void TearDown() override {
    gf_setParkingLinkHooks({});
    gf_clearAi();
    gf_resetSimQueues();
    g_dbaseTables = DbaseTables{};
    g_notCreatedTitles.clear();
    g_notCreatedTypes.clear();
    g_flightPlanFolder.clear();
    gf_setUiSink(nullptr);
    // The log file lies in the folder deleted below, and Windows usually refuses to delete a file
    // that is still open.
    gf_closeLogFile();
    // With the error_code overload a failed delete does not throw out of the teardown; a leftover
    // temporary folder does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // The client events in the link's outbox, taken out of it.
  static std::vector<SendClientEvent> takeEvents() {
    std::lock_guard lock(g_simQueueMutex);
    std::vector<SendClientEvent> out;
    for (const SimCommand& c : g_simOutbox) {
      if (const auto* e = std::get_if<SendClientEvent>(&c)) out.push_back(*e);
    }
    // Copying and erasing happen under one lock, so no event can be added in between and be lost.
    // Commands of other kinds stay, and handedCreations can still find them.
    std::erase_if(g_simOutbox, [](const SimCommand& c) { return std::holds_alternative<SendClientEvent>(c); });
    return out;
  }
  // The creations handed to the link, in order.
  static std::vector<AiCreateRequest> handedCreations() {
    // Only copies: the creations stay in the outbox, so a second call gives them again, unlike
    // takeEvents.
    std::lock_guard lock(g_simQueueMutex);
    std::vector<AiCreateRequest> out;
    for (const SimCommand& c : g_simOutbox) {
      if (const auto* r = std::get_if<CreateAircraft>(&c)) out.push_back(*r);
    }
    return out;
  }
  std::string log() {
    // Lines may still be buffered, and the file is read through a stream of its own, so they have
    // to be written out first.
    gf_flushLog();
    std::ifstream in(folder / "Log.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Puts a record straight into the list, past the intake and its checks, with a single airborne
  // report due at tick 3000. The reference is to the element inside liveAircraft and must not be
  // used once that element has been moved or erased. gf_liveListChanged follows, as it does
  // elsewhere here after the list was changed by hand.
  LiveAircraft& addLive(HexId hex, const std::string& callsign, AiObjectState state, ObjectId objectId = kNoObject) {
    LiveAircraft a(lf_report(47, 8, 200, true, 3000), lf_perf(callsign), 1000.0);
    a.hexId = hex;
    a.objectState = state;
    a.objectId = objectId;
    liveAircraft.push_back(std::move(a));
    gf_liveListChanged();
    return liveAircraft.back();
  }
  static void queueResult(const SimResult& r) { gf_queueSimResult(r); }
  std::filesystem::path folder;
  std::shared_ptr<test::RecordingUi> ui;
};

// ---- commands ----

struct CommandCase {
  const char* name;
  ModelCategory category;
  std::function<void(AiAircraft&)> commands;
  std::vector<std::pair<SimClientEvent, std::uint32_t>> events;  // (event, data)
};

TEST_F(EngineRules, TheTeardownBeforeARestartForgetsTheParkAirportAndTheQnh) {
  g_parkAirport.assign("EHAM");
  g_parkAirportIata.assign("AMS");
  g_parkAirportPosition = GeoPoint{52.3, 4.76};
  g_parkAirportAltitude = -11;
  g_loadParkAirportRequest = true;
  // The flag is up only while the park airport is published. It is down again before gf_clearAi
  // runs, so the check of filter.parkingActive below is about the reader's own filter and not
  // about this flag.
  g_parkingActive.store(true);
  gf_publishParkAirportToReader();
  g_parkingActive.store(false);
  g_parkAirportInfo.airportName = "Schiphol";
  g_learnedUpdates.store(3);
  // Any value but 1013 would do, the standard pressure in hPa that the teardown has to bring back.
  g_qnh.store(1020);
  gf_clearAi();
  EXPECT_TRUE(g_parkAirport.empty());
  EXPECT_TRUE(g_parkAirportIata.empty());
  EXPECT_FALSE(g_loadParkAirportRequest);
  EXPECT_EQ(g_qnh.load(), 1013) << "the next run's altitudes are not corrected by the last run's QNH";
  EXPECT_EQ(g_parkAirportInfo.airportName, "");
  EXPECT_EQ(g_parkAirportInfo.altitude, -1);
  EXPECT_EQ(g_learnedUpdates.load(), 0);
  const TrafficFilter filter = g_trafficReader.filter();
  EXPECT_FALSE(filter.parkAirportSet) << "ground traffic of the next run waits for its own park airport";
  EXPECT_FALSE(filter.parkingActive);
  EXPECT_FALSE(filter.referenceElevation.has_value());
}

TEST_F(EngineRules, CommandsSendTheirClientEventsOnlyOnChange) {
  using enum SimClientEvent;
  const std::vector<CommandCase> cases = {
      {"throttle 5 sends nothing", 2, [](AiAircraft& a) { a.setThrottle(5); }, {}},
      {"throttle 0 once",
       2,
       [](AiAircraft& a) {
         a.setThrottle(0);
         a.setThrottle(0);
       },
       {{ThrottleSet, 0}}},
      {"throttle ladder",
       2,
       [](AiAircraft& a) {
         a.setThrottle(1);
         a.setThrottle(4);
       },
       {{ThrottleSet, 4914}, {ThrottleSet, 16383}}},
      {"first flaps 0 goes out, flaps 4 sends 0",
       2,
       [](AiAircraft& a) {
         a.setFlaps(0);
         // Settings 0 and 4 both carry the data 0, yet both go out. The change is judged by the
         // setting; comparing the data sent would swallow the second event.
         a.setFlaps(4);
       },
       {{FlapsSet, 0}, {FlapsSet, 0}}},
      {"flaps 3", 2, [](AiAircraft& a) { a.setFlaps(3); }, {{FlapsSet, 16383}}},
      {"gear is sent every time",
       2,
       [](AiAircraft& a) {
         a.setGear(1);
         a.setGear(1);
       },
       {{GearSet, 1}, {GearSet, 1}}},
      {"rotorcraft: no flaps, no gear",
       5,
       [](AiAircraft& a) {
         a.setFlaps(3);
         a.setGear(0);
       },
       {}},
  };
  for (const CommandCase& c : cases) {
    // A new aircraft for each case, so that a setting made by the case before does not count as
    // already sent.
    AiAircraft a;
    a.category = c.category;
    a.objectId = ObjectId{77};
    c.commands(a);
    std::vector<std::pair<SimClientEvent, std::uint32_t>> got;
    // takeEvents empties the outbox of events, so the next case starts without leftovers of this
    // one.
    for (const SendClientEvent& e : takeEvents()) got.emplace_back(e.event, e.data);
    EXPECT_EQ(got, c.events) << c.name;
  }
  AiAircraft a;
  // Index 5 is accepted and sends nothing, while 6 must throw instead of reading past the known
  // settings.
  EXPECT_THROW(a.setThrottle(6), std::out_of_range);
}

TEST_F(EngineRules, EveryTakeOffRollStartsFromTheSameSetUp) {
  using enum SimClientEvent;
  using Events = std::vector<std::pair<SimClientEvent, std::uint32_t>>;
  // The same seven events close every set-up. The comparison below is of whole vectors, so their
  // order counts as well as their data.
  const Events lights{{NavLightsSet, 1}, {BeaconLightsSet, 1}, {LandingLightsSet, 1}, {TaxiLightsSet, 1},
                      {StrobesSet, 1},   {LogoLightsSet, 1},   {CabinLightsSet, 0}};
  struct Case {
    const char* name;
    RollStart start;
    ModelCategory category;
    Events first;  // what comes before the lights
  };
  const std::vector<Case> cases = {
      {"from the taxi", RollStart::FromTaxi, kCategoryLarge, {{ThrottleSet, 0}, {SpoilersSet, 0}, {FlapsSet, 3072}}},
      {"rotorcraft from the taxi", RollStart::FromTaxi, kCategoryRotorcraft, {{ThrottleSet, 0}, {SpoilersSet, 0}}},
      {"touch-and-go",
       RollStart::TouchAndGo,
       kCategoryLarge,
       {{ThrottleSet, 11468}, {SpoilersSet, 16383}, {FlapsSet, 3072}}},
      {"rotorcraft touch-and-go", RollStart::TouchAndGo, kCategoryRotorcraft, {{ThrottleSet, 11468}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveAircraft a(lf_report(47, 8, 0, false, 0), lf_perf("EZY1", c.category), 1000.0);
    a.objectId = ObjectId{77};
    // The flags and both margins start with values the set-up has to change; otherwise the checks
    // below could pass on defaults alone.
    a.approachSet = a.landing.justLanded = a.takeOff.climbSet = true;
    a.earlyMargin = a.lateMargin = 1;
    a.setUpTakeOffRoll(c.start);
    Events got;
    for (const SendClientEvent& e : takeEvents()) got.emplace_back(e.event, e.data);
    Events want = c.first;
    want.insert(want.end(), lights.begin(), lights.end());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(a.departing);
    EXPECT_FALSE(a.approachSet || a.landing.justLanded || a.takeOff.climbSet);
    EXPECT_EQ(a.earlyMargin, 3000);
    EXPECT_EQ(a.lateMargin, 5000);
  }
}

TEST_F(EngineRules, ParkedLightsKeepTheCabinDarkOnlyAtACargoStand) {
  for (bool cargo : {false, true}) {
    AiAircraft a;
    a.objectId = ObjectId{5};
    a.cargoStand = cargo;
    a.engineShutdown();
    // No cabin event carries 99, so if the event is missing the check fails for both kinds of
    // stand instead of passing with a leftover 0 or 1.
    std::uint32_t cabin = 99;
    bool shutdown = false;
    for (const SendClientEvent& e : takeEvents()) {
      if (e.event == SimClientEvent::CabinLightsSet) cabin = e.data;
      shutdown = shutdown || e.event == SimClientEvent::EngineAutoShutdown;
    }
    EXPECT_TRUE(shutdown);
    EXPECT_EQ(cabin, cargo ? 0u : 1u);
  }
}

// ---- removal ----

TEST_F(EngineRules, RemovalInEveryObjectState) {
  LiveAircraft& fresh = addLive(HexId{20001}, "A1", AiObjectState::NotCreated);
  gf_removeAiAircraft(fresh);
  EXPECT_TRUE(fresh.erase) << "never created: only leaves the list";

  // Placed, its creation still waiting in the engine: the creation is dropped with the record.
  LiveAircraft& pending = addLive(HexId{20002}, "A2", AiObjectState::CreationQueued);
  pendingCreations.push_back(HexId{20002});
  gf_removeAiAircraft(pending);
  EXPECT_TRUE(pending.erase);
  EXPECT_TRUE(pendingCreations.empty());

  LiveAircraft& queued = addLive(HexId{20003}, "A3", AiObjectState::CreationQueued);
  liveCreateQueue.push_back(AiCreateRequest{{}, "A3", "t", HexId{20003}});
  gf_removeAiAircraft(queued);
  EXPECT_TRUE(queued.erase);
  EXPECT_TRUE(liveCreateQueue.empty());

  // Already with the simulator link: removed as soon as the simulator made it.
  LiveAircraft& sent = addLive(HexId{20004}, "A4", AiObjectState::CreationQueued);
  // Neither pendingCreations nor liveCreateQueue holds 20004, so there is nothing left to cancel.
  // The record must stay in the list, marked, because the coming LiveCreated has to find it to
  // learn which object to remove.
  gf_removeAiAircraft(sent);
  EXPECT_FALSE(sent.erase);
  EXPECT_TRUE(sent.removeWhenCreated);
  queueResult(LiveCreated{ObjectId{301}, HexId{20004}});
  gf_processSimResults();
  // Index 3 is the fourth record. The removals above only set the erase mark, so the first three
  // still stand at 0 to 2.
  EXPECT_EQ(liveAircraft[3].objectState, AiObjectState::RemovalRequested);
  EXPECT_TRUE(settlingObjects.empty()) << "a removed aircraft does not settle into the simulator";

  LiveAircraft& flying = liveAircraft[0];
  // The first record is used again as a flying one, so the mark set by its earlier removal has to
  // be taken back.
  flying.erase = false;
  flying.objectState = AiObjectState::InSimulator;
  flying.objectId = ObjectId{300};
  gf_removeAiAircraft(flying);
  EXPECT_EQ(flying.objectState, AiObjectState::RemovalRequested);
  // Objects are queued in the order their removal was asked for: 301 when its creation was
  // answered, then 300.
  EXPECT_EQ(test::gf_listOf(removeQueue), test::gf_objectIds({301, 300}));
}

TEST_F(EngineRules, DroppingACallsignDropsEveryQueuedCreationOfItAndKeepsTheOthersInOrder) {
  for (std::uint32_t hex : {30001u, 30002u, 30003u, 30004u}) {
    // The odd ids 30001 and 30003 share the callsign SAME; the even ones become O30002 and O30004.
    // The entries to drop therefore alternate with those to keep, which would show up a loop that
    // skips an entry after erasing.
    const std::string cs = hex % 2 ? "SAME" : fmt::format("O{}", hex);
    addLive(HexId{hex}, cs, AiObjectState::CreationQueued);
    liveCreateQueue.push_back(AiCreateRequest{{}, cs, "t", HexId{hex}});
  }
  EXPECT_TRUE(gf_dropQueuedFlight("SAME"));
  ASSERT_EQ(liveCreateQueue.size(), 2u);
  EXPECT_EQ(liveCreateQueue[0].hexId, HexId{30002});
  EXPECT_EQ(liveCreateQueue[1].hexId, HexId{30004});
  // The records go together with their requests: four were added and the two of SAME are gone.
  EXPECT_EQ(liveAircraft.size(), 2u);
  EXPECT_FALSE(gf_dropQueuedFlight("NONE"));
}

// ---- intake ----

TrafficReport lf_traffic(std::uint32_t hex, double timestamp, double gs = 250) {
  TrafficReport r;
  r.identity.callsign = "EZY1";
  r.identity.type = "A320";
  r.latitude = 47.1;
  r.longitude = 8.1;
  r.altitude = 12000;
  r.airborne = true;
  r.groundSpeed = gs;
  r.trueAirspeed = gs;
  r.track = 90;
  r.timestamp = timestamp;
  r.hexId = HexId{hex};
  // A fixed tick is enough where only the intake is tested. Tests that go on to the placement set
  // a due time relative to gf_now().
  r.dueTick = 5000;
  return r;
}

TEST_F(EngineRules, ReportsWithValuesNoAircraftHasNeverReachARecord) {
  struct Case {
    const char* name;
    std::function<void(TrafficReport&)> change;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"a sound report", [](TrafficReport&) {}, true},
      {"latitude not a number", [](TrafficReport& r) { r.latitude = kNan; }, false},
      {"longitude infinite", [](TrafficReport& r) { r.longitude = kInf; }, false},
      {"ground speed infinite", [](TrafficReport& r) { r.groundSpeed = kInf; }, false},
      {"negative ground speed", [](TrafficReport& r) { r.groundSpeed = -5; }, false},
      {"ground speed of a rocket", [](TrafficReport& r) { r.groundSpeed = 1500; }, false},
      {"vertical speed absurd", [](TrafficReport& r) { r.verticalSpeed = 40000; }, false},
      {"altitude beyond airliners", [](TrafficReport& r) { r.altitude = 90000; }, false},
      {"track not a number", [](TrafficReport& r) { r.track = kNan; }, false},
      {"timestamp not a number", [](TrafficReport& r) { r.timestamp = kNan; }, false},
      {"roll not a number only loses the roll",
       [](TrafficReport& r) {
         r.roll = kNan;
         r.rollValid = true;
       },
       true},
      {"no type, no registration", [](TrafficReport& r) { r.identity.type.clear(); }, false},
  };
  std::uint32_t hex = 40000;
  for (const Case& c : cases) {
    TrafficReport r = lf_traffic(++hex, 1000);
    // Each case needs its own callsign, 40001 giving EZY1 and 40002 giving EZY2. A second hex id
    // with the callsign and type of a known flight is dropped as its twin, and the cases that
    // expect a refusal would then pass for the wrong reason.
    r.identity.callsign = fmt::format("EZY{}", hex % 100);
    c.change(r);
    lf_addFlight(r);
    const bool taken = gf_findLiveByHexId(HexId{hex}) != nullptr;
    EXPECT_EQ(taken, c.taken) << c.name;
    if (taken) {
      // Holds for both accepted cases: the sound report never had a valid roll, and the one with a
      // roll that is not a number must have lost the flag while the rest of it was kept.
      EXPECT_FALSE(gf_findLiveByHexId(HexId{hex})->reports.front().rollValid) << c.name;
    }
  }
}

TEST_F(EngineRules, MergeDropsReportsThatAreNotNewerOrJumpInSpeed) {
  struct Case {
    const char* name;
    double timestamp;
    double gs;
    bool appended;
  };
  const std::vector<Case> cases = {
      {"older timestamp (out of order)", 990, 250, false},
      {"same timestamp", 1000, 250, false},
      {"within a second", 1000.8, 250, false},
      {"ten times faster", 1020, 2600 / 2.0 * 2, false},
      {"a newer report", 1030, 255, true},
  };
  for (const Case& c : cases) {
    // Without this the second case would be merged into the record of the first, as all cases use
    // hex id 50001.
    gf_clearAi();
    TrafficReport first = lf_traffic(50001, 1000);
    lf_addFlight(first);
    ASSERT_EQ(liveAircraft.size(), 1u);
    // A speed over 1000 in the table only marks the jump case. 2600 itself would fail the range
    // check, as 1500 does in the test above, so the report is sent with 999 and the last known
    // speed is lowered to 50 instead.
    TrafficReport next = lf_traffic(50001, c.timestamp, c.gs > 1000 ? 999 : c.gs);
    // Moves the aircraft on from 47.1. An airborne report at an unchanged position is refused by
    // the hold test, which would hide the rule tested here.
    next.latitude = 47.2;
    if (c.gs > 1000) liveAircraft[0].reports.back().groundSpeed = 50;  // 999 after 50 is a jump
    lf_addFlight(next);
    EXPECT_EQ(liveAircraft[0].reports.size(), c.appended ? 2u : 1u) << c.name;
  }
  // A slow aircraft: 40 kt after 4 kt is taken, 90 kt after 4 kt is not.
  for (double gs : {40.0, 90.0}) {
    gf_clearAi();
    TrafficReport first = lf_traffic(50002, 1000, 4);
    lf_addFlight(first);
    TrafficReport next = lf_traffic(50002, 1100, gs);
    next.latitude = 47.3;
    lf_addFlight(next);
    EXPECT_EQ(liveAircraft[0].reports.size(), gs == 40.0 ? 2u : 1u) << gs;
  }
}

TEST_F(EngineRules, NewFlightsByCategoryAndDuplicates) {
  TrafficReport a = lf_traffic(60001, 1000);
  lf_addFlight(a);
  TrafficReport twin = lf_traffic(60002, 1000);  // another hex id, same callsign and type
  lf_addFlight(twin);
  EXPECT_EQ(liveAircraft.size(), 1u);
  // SetUp lists C172 among the valid models but not among the large ones, so with this setting off
  // the flight is turned away. Its callsign is new, so the twin rule above plays no part.
  g_lightAircraft.assign(false);
  TrafficReport light = lf_traffic(60003, 1000);
  light.identity.type = "C172";
  light.identity.callsign = "HBABC";
  lf_addFlight(light);
  EXPECT_EQ(gf_findLiveByHexId(HexId{60003}), nullptr) << "light aircraft are off";
  // A report of an aircraft being removed is dropped.
  liveAircraft[0].objectState = AiObjectState::RemovalRequested;
  TrafficReport later = lf_traffic(60001, 1100);
  lf_addFlight(later);
  EXPECT_EQ(liveAircraft[0].reports.size(), 1u);
}

TEST_F(EngineRules, TheTickTakesEveryWaitingReport) {
  // Switched on for this test alone and off again at its end, since the fixture's teardown does
  // not touch this switch.
  gf_setTrafficQueueEnabled(true);
  for (std::uint32_t hex : {70001u, 70002u, 70003u}) {
    TrafficReport r = lf_traffic(hex, 1000);
    // Own callsigns again, or the second and third report would be taken for twins of the first.
    r.identity.callsign = fmt::format("C{}", hex);
    gf_queueTrafficReport(std::move(r));
  }
  gf_takeTrafficReports();
  EXPECT_EQ(liveAircraft.size(), 3u);
  gf_setTrafficQueueEnabled(false);
}

TEST_F(EngineRules, PlacementTakesTheRegistrationsTypeWithItsCategoryValuesAndItsSettings) {
  g_heavyModels = {"B77W"};
  g_validModels.insert("B77W");
  // The report will say A320 and name no airline. This record for the registration says SWR and
  // B77W, and it is the one that has to win.
  g_dbaseRecords["HBJNA"] = RegInfo{"SWR", "B77W", "", false};
  // The title depends on the type at the moment of the call: Heavy can only come out if the type
  // was replaced before the livery was looked for. The matcher is global and is taken back at the
  // end of the test, as the teardown does not do it.
  gf_setLiveryMatcher(
      [](AircraftPerfData& a) -> std::string_view { return a.identity.type == "B77W" ? "Heavy" : "Large"; });
  auto place = [&](std::uint32_t hex, const std::string& reg) {
    TrafficReport r = lf_traffic(hex, 1000);
    r.identity.callsign = fmt::format("SWR{}", hex % 100);
    r.identity.registration = reg;
    // The two reports are due 2000 ticks apart, which fits their timestamps, 1000 and 1020 s. The
    // 1.2 nm between them make 216 kt, a believable leg for a flight reported at 250 kt.
    r.dueTick = gf_now() + 50;
    lf_addFlight(r);
    TrafficReport next = lf_traffic(hex, 1020);
    next.identity = r.identity;
    next.latitude = 47.12;  // 1.2 nm on in 20 s
    next.dueTick = gf_now() + 2050;
    lf_addFlight(next);
    LiveAircraft* a = gf_findLiveByHexId(HexId{hex});
    if (a != nullptr) a->waitForPlacement();
    // Looked up again instead of returning the pointer from before the placement, so a record that
    // has left the list comes back as null.
    return gf_findLiveByHexId(HexId{hex});
  };
  const LiveAircraft* a = place(94001, "HBJNA");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->objectState, AiObjectState::CreationQueued);
  EXPECT_EQ(a->identity.type, "B77W");
  EXPECT_EQ(a->identity.airline, "SWR");
  EXPECT_EQ(a->category, kCategoryHeavy) << "the category of the type the flight turned out to be";
  EXPECT_DOUBLE_EQ(a->motion(kBaseTurnRate), 0.0008726646259971647);
  EXPECT_EQ(a->rotationTicks, 250);
  EXPECT_EQ(a->liveryTitle, "Heavy");
  gf_setLiveryMatcher({});
}

TEST_F(EngineRules, AFlightTheLiveryLibraryHasNoLiveryForIsGivenUpAndRemembered) {
  // No matcher of the test: the livery library's, which knows no liveries here.
  TrafficReport r = lf_traffic(94101, 1000);
  r.identity.callsign = "NOLIV1";
  r.identity.registration = "HBNOL";
  r.dueTick = gf_now() + 50;
  lf_addFlight(r);
  // A copy, so both reports carry the same callsign and registration; only time and place move on.
  TrafficReport next = r;
  next.timestamp = 1020;
  next.latitude = 47.12;  // 1.2 nm on in 20 s
  next.dueTick = gf_now() + 2050;
  lf_addFlight(next);
  LiveAircraft* a = gf_findLiveByHexId(HexId{94101});
  ASSERT_NE(a, nullptr);
  a->waitForPlacement();
  // Giving up only marks the record. It is still in the list here, which is why its identity can
  // be read in the next check.
  EXPECT_TRUE(a->erase);
  // Whatever the name of the set says, its key is the text of airlineTypeReg() and not the
  // callsign. A lookup by callsign would miss the entry.
  EXPECT_EQ(g_noMatchCallsigns.count(a->identity.airlineTypeReg()), 1u);
}

TEST_F(EngineRules, IdentityTextsFromTheNetworkAreMadePrintable) {
  TrafficReport r = lf_traffic(95001, 1000);
  // An escape character followed by [2J is the sequence that clears a terminal. The bracket is no
  // hex digit, so the \x1b escape ends before it.
  r.identity.callsign = "EZY\x1b[2J";
  // Eight letters: the text has to be dropped as a whole, not cut down to something that looks
  // like a code.
  r.identity.origin = "LONGCODE";
  lf_addFlight(r);
  const LiveAircraft* a = gf_findLiveByHexId(HexId{95001});
  ASSERT_NE(a, nullptr);
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would fail the
  // comparison although they are no control characters.
  for (char c : a->identity.callsign) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
  EXPECT_TRUE(a->identity.origin.empty()) << "no airport code is that long";
}

// ---- results and settling ----

TEST_F(EngineRules, SettlingTogglesTheLightsAndSetsTheAircraftUpOnThe201stCall) {
  LiveAircraft& a = addLive(HexId{80001}, "SET1", AiObjectState::CreationQueued);
  (void)a;
  queueResult(LiveCreated{ObjectId{400}, HexId{80001}, 3000});
  // The created object is not usable at once. The first call takes the result from the queue and
  // the settling is then counted in calls of gf_processSimResults, so a change in how often it is
  // called also changes how long an aircraft settles.
  for (int call = 1; call <= 200; ++call) {
    gf_processSimResults();
    ASSERT_EQ(liveAircraft[0].objectState, AiObjectState::CreationQueued) << call;
  }
  gf_processSimResults();
  EXPECT_EQ(liveAircraft[0].objectState, AiObjectState::InSimulator);
  EXPECT_EQ(liveAircraft[0].objectId, ObjectId{400});
  EXPECT_TRUE(settlingObjects.empty());
}

TEST_F(EngineRules, CreationResultsForRecordsThatAreGoneOrRefusedIds) {
  // Nobody waits for this object: it is removed again rather than left in the simulator.
  queueResult(LiveCreated{ObjectId{410}, HexId{80010}});
  gf_processSimResults();
  EXPECT_EQ(test::gf_listOf(removeQueue), test::gf_objectIds({410}));
  EXPECT_TRUE(settlingObjects.empty());
  // An object id the engine cannot move gives the flight up instead of settling without it.
  addLive(HexId{80011}, "BAD", AiObjectState::CreationQueued);
  queueResult(LiveCreated{ObjectId{2}, HexId{80011}});
  gf_processSimResults();
  EXPECT_TRUE(settlingObjects.empty());
  // The record is only marked here and leaves the list later, unlike after a CreationFailed
  // result, where it is gone when the call returns.
  EXPECT_TRUE(liveAircraft[0].erase);
  // A settling entry whose aircraft went is not applied to a newcomer with the same hex id.
  gf_clearAi();
  addLive(HexId{80012}, "GONE", AiObjectState::CreationQueued);
  queueResult(LiveCreated{ObjectId{420}, HexId{80012}});
  gf_processSimResults();
  // Empties the list behind the engine's back: the settling entry for object 420 stays, and its
  // record is gone. The newcomer added next has the same hex id and callsign, so neither of these
  // may be enough to claim the entry.
  liveAircraft.clear();
  gf_liveListChanged();
  addLive(HexId{80012}, "GONE", AiObjectState::CreationQueued);
  // As many calls as a whole settling takes, on top of the one above, so the old entry would have
  // come due within this loop.
  for (int i = 0; i < 201; ++i) gf_processSimResults();
  EXPECT_EQ(liveAircraft[0].objectState, AiObjectState::CreationQueued);
  EXPECT_TRUE(settlingObjects.empty());
}

TEST_F(EngineRules, StaticCgHeightAndPitchArePlausibleOrReplaced) {
  struct Case {
    double cg, pitchDeg;
    double expectCg, expectPitchDeg;
  };
  // Heights of 0.5 and 40 are refused and leave the value the record had, while 1.0 and 35.0 are
  // taken. Pitches of -1 and 3 degrees are replaced by 0.7, while 1.0 and 2.5 are kept. Height and
  // pitch are judged apart: in the third case the height is taken and the pitch is not.
  const std::vector<Case> cases = {
      {0.5, 1.0, 7.0, 1.0}, {40, 1.0, 7.0, 1.0}, {35.0, -1.0, 35.0, 0.7}, {1.0, 2.5, 1.0, 2.5}, {12, 3.0, 12.0, 0.7}};
  for (const Case& c : cases) {
    gf_clearAi();
    LiveAircraft& a = addLive(HexId{81000}, "CG", AiObjectState::InSimulator, ObjectId{500});
    // The value that has to survive an implausible height. It differs from every height in the
    // table, so keeping and taking cannot be mixed up.
    a.staticCgHeight = 7.0;
    queueResult(StaticAttitude{ObjectId{500}, c.cg, c.pitchDeg * kDegToRad});
    gf_processSimResults();
    EXPECT_DOUBLE_EQ(liveAircraft[0].staticCgHeight, c.expectCg) << c.cg;
    EXPECT_NEAR(liveAircraft[0].staticPitch, c.expectPitchDeg * kDegToRad, 1e-12) << c.pitchDeg;
  }
  // Comes from the second case. The height is written with one decimal, so 40 reads 40.0.
  EXPECT_NE(log().find("static CG 40.0ft wrong?"), std::string::npos);
}

TEST_F(EngineRules, RefusedCreationErasesTheRecordOfItsKindAndBlamesTheTitle) {
  addLive(HexId{90001}, "LIVE1", AiObjectState::CreationQueued).liveryTitle = gf_keptTitle("Live Title");
  AiAircraft parked;
  // The result carries nothing but a hex id, so the id alone decides whether a parked or a live
  // record is meant. The live record added above must outlast the refusal of 17.
  parked.hexId = HexId{17};
  parked.objectState = AiObjectState::CreationQueued;
  parked.liveryTitle = gf_keptTitle("Static Title");
  staticAircraft.push_back(parked);
  queueResult(CreationFailed{HexId{17}});
  gf_processSimResults();
  EXPECT_TRUE(staticAircraft.empty());
  EXPECT_EQ(liveAircraft.size(), 1u);
  EXPECT_TRUE(gf_isNotCreatedTitle("Static Title"));
  queueResult(CreationFailed{HexId{90001}});
  gf_processSimResults();
  EXPECT_TRUE(liveAircraft.empty());
  EXPECT_TRUE(gf_isNotCreatedTitle("Live Title"));
}

TEST_F(EngineRules, TooManyRefusedLiveriesEndTheRunInOrderWithoutLosingResults) {
  // Fills the list up to one below its limit, so the single refusal that follows is the one that
  // reaches it.
  for (int i = 0; i < static_cast<int>(kMaxNotCreatedTitles) - 1; ++i)
    g_notCreatedTitles.push_back(fmt::format("R{}", i));
  std::vector<ExitReason> stops;
  gf_setStopHandler([&](ExitReason reason, int) { stops.push_back(reason); });
  addLive(HexId{93001}, "REF", AiObjectState::CreationQueued).liveryTitle = gf_keptTitle("Refused");
  addLive(HexId{93002}, "NEXT", AiObjectState::CreationQueued);
  queueResult(CreationFailed{HexId{93001}});
  // Queued behind the refusal on purpose: the run ends while this result is still unread, and it
  // must not vanish with the batch.
  queueResult(LiveCreated{ObjectId{610}, HexId{93002}});
  gf_processSimResults();
  // The handler refers to the local vector stops, so it has to be taken back before the test
  // returns. Otherwise a later stop would write to a vector that no longer exists.
  gf_setStopHandler({});
  EXPECT_EQ(stops, (std::vector<ExitReason>{ExitReason::SystemError}));
  EXPECT_EQ(gf_findLiveByHexId(HexId{93001}), nullptr) << "the refused record is gone before the error is raised";
  const std::vector<SimResult> left = gf_takeSimResults();
  ASSERT_EQ(left.size(), 1u) << "the results after it wait for the next call";
  ASSERT_TRUE(std::holds_alternative<LiveCreated>(left[0]));
  EXPECT_EQ(std::get<LiveCreated>(left[0]).hex, HexId{93002});
  const std::vector<std::string> shown = ui->shown();
  EXPECT_NE(
      std::find_if(shown.begin(), shown.end(), [](const std::string& l) { return l.find("81") != std::string::npos; }),
      shown.end());
}

TEST_F(EngineRules, RemovalOfALiveryChangeKeepsTheRecordForItsNewObject) {
  LiveAircraft& a = addLive(HexId{91001}, "LC1", AiObjectState::RemovedForRecreation, ObjectId{600});
  // A setting from the old object. The record must forget it with that object: setThrottle sends
  // only on change, so with a remembered 2 the new object would never be given throttle 2.
  a.throttleIndex = 2;
  queueResult(ObjectRemoved{ObjectId{600}});
  gf_processSimResults();
  ASSERT_EQ(liveAircraft.size(), 1u);
  EXPECT_EQ(liveAircraft[0].objectState, AiObjectState::NotCreated);
  EXPECT_EQ(liveAircraft[0].objectId, kNoObject);
  EXPECT_TRUE(liveAircraft[0].recreated);
  EXPECT_EQ(liveAircraft[0].throttleIndex, kThrottleNone);
  // The same result with another state before it: for RemovalRequested the record goes with its
  // object, for RemovedForRecreation above it stays and waits for a new one.
  addLive(HexId{91002}, "GO", AiObjectState::RemovalRequested, ObjectId{601});
  queueResult(ObjectRemoved{ObjectId{601}});
  gf_processSimResults();
  EXPECT_EQ(liveAircraft.size(), 1u);
}

// ---- creation requests ----

TEST_F(EngineRules, CreationRequestsLastPlacedFirstOnlyForWaitingRecordsAndOneCallsignAtATime) {
  for (std::uint32_t hex : {92001u, 92002u, 92003u}) {
    LiveAircraft& a = addLive(HexId{hex}, fmt::format("CS{}", hex), AiObjectState::CreationQueued);
    a.liveryTitle = gf_keptTitle("T");
    pendingCreations.push_back(HexId{hex});
  }
  liveAircraft[1].objectState = AiObjectState::NotCreated;  // placed, then reset meanwhile
  // Not in pendingCreations yet, so the ticks below must make no request for it. Its turn comes in
  // the second half of the test.
  LiveAircraft& twin = addLive(HexId{92004}, "CS92001", AiObjectState::NotCreated);
  twin.liveryTitle = gf_keptTitle("T");
  for (int i = 0; i < 6; ++i) gf_aiTick();
  std::vector<HexId> order;
  // Whatever went on to the simulator link first has left the engine's queue already.
  for (const AiCreateRequest& r : handedCreations()) order.push_back(r.hexId);
  for (const AiCreateRequest& r : liveCreateQueue) order.push_back(r.hexId);
  // 92003 was placed last and goes first; 92002 is passed over because of its state; 92001
  // follows.
  EXPECT_EQ(order, (std::vector<HexId>{HexId{92003}, HexId{92001}})) << "the reset record gets no request";
  // Two records of one callsign: the second waits while the simulator has not matched the first.
  liveAircraft[3].objectState = AiObjectState::CreationQueued;
  pendingCreations.push_back(HexId{92004});
  for (int i = 0; i < 3; ++i) gf_aiTick();
  EXPECT_EQ(pendingCreations, (std::vector<HexId>{HexId{92004}})) << "held back while CS92001 is being created";
  // Plays the simulator's answer. Once the first record of the callsign has an object id, the twin
  // is no longer held back and leaves pendingCreations with the next tick.
  gf_findLiveByHexId(HexId{92001})->objectId = ObjectId{800};
  gf_liveListChanged();
  gf_aiTick();
  EXPECT_TRUE(pendingCreations.empty());
}

// A creation that comes late: the reports of the record, due this many ticks from now, airborne or
// not, and the index of the report the aircraft starts at (-1: the flight is not started).
struct LateStartCase {
  const char* name;
  std::vector<std::pair<std::int32_t, bool>> reports;
  int startsAt;
};

// Report k lies 0.01 degrees of latitude north of report k - 1.
double lf_lateLatitude(int k) { return 47 + 0.01 * k; }

// Replaces the reports of the record and puts it at the first of them, in the air or taxiing as
// that report says. Due times count from gf_now(), so negative ones are overdue. As report k lies
// at 47 + 0.01 k, the latitude alone tells later which report the aircraft started from.
void lf_lateReports(LiveAircraft& a, const LateStartCase& c) {
  a.reports.clear();
  for (std::size_t k = 0; k < c.reports.size(); ++k) {
    const auto [due, airborne] = c.reports[k];
    a.reports.push_back(lf_report(lf_lateLatitude(static_cast<int>(k)), 8, 250, airborne, gf_now() + due));
  }
  a.liveState = c.reports[0].second ? LiveState::Airborne : LiveState::Taxi;
  a.onGround = !c.reports[0].second;
  a.position.latitude = lf_lateLatitude(0);
  a.position.longitude = 8;
  a.liveryTitle = gf_keptTitle("T");
}

TEST_F(EngineRules, ACreationHandedOnLateStartsAtItsNewestDueReport) {
  const std::vector<LateStartCase> cases = {
      {"nothing due yet", {{100, true}, {300, true}, {500, true}}, 0},
      {"the front due, the next not", {{-50, true}, {150, true}, {350, true}}, 0},
      {"three overdue", {{-700, true}, {-500, true}, {-300, true}, {-100, true}, {100, true}}, 3},
      {"all due", {{-500, false}, {-300, false}, {-100, false}}, 2},
      {"landed meanwhile", {{-500, true}, {-300, false}, {-100, false}, {100, false}}, -1},
  };
  // The tick counter is global and not reset by the fixture, so it is kept here and put back at
  // the end for the tests that follow.
  const std::int32_t tickBefore = g_aiTickCount.load();
  for (const LateStartCase& c : cases) {
    gf_clearAi();
    gf_resetSimQueues();
    g_aiTickCount.store(50000);  // a creation slot
    LiveAircraft& a = addLive(HexId{93001}, "LATE1", AiObjectState::CreationQueued);
    lf_lateReports(a, c);
    AiCreateRequest request{{}, "LATE1", "T", HexId{93001}};
    request.position.latitude = a.position.latitude;  // built when the flight was placed
    request.position.longitude = a.position.longitude;
    liveCreateQueue.push_back(request);
    gf_aiTick();
    const std::vector<AiCreateRequest> handed = handedCreations();
    const LiveAircraft* late = gf_findLiveByHexId(HexId{93001});
    // The flight was placed in the air and its newest due report is on the ground, so there is no
    // flight left to start. The simulator has no object yet, and the record can simply go. Reports
    // that were on the ground all along, as in the case before, are started normally.
    if (c.startsAt < 0) {
      EXPECT_EQ(late, nullptr) << c.name << ": forgotten, it may start again from its next report";
      EXPECT_TRUE(handed.empty()) << c.name;
      continue;
    }
    ASSERT_NE(late, nullptr) << c.name;
    ASSERT_EQ(handed.size(), 1u) << c.name;
    // The request was built at latitude 47.00 and must be moved along with the record. For dues of
    // -700, -500, -300, -100 and 100 the newest due report is number 3: both start at 47.03, the
    // three older reports are dropped and two of the five remain.
    EXPECT_DOUBLE_EQ(handed[0].position.latitude, lf_lateLatitude(c.startsAt)) << c.name;
    EXPECT_DOUBLE_EQ(late->reports.front().latitude, lf_lateLatitude(c.startsAt)) << c.name;
    EXPECT_EQ(late->reports.size(), c.reports.size() - static_cast<std::size_t>(c.startsAt)) << c.name;
  }
  g_aiTickCount.store(tickBefore);
}

TEST_F(EngineRules, AnAircraftSetUpFarBehindItsReportsStartsAtItsNewestDueReport) {
  // Set up 200 ticks after the simulator's answer; a lag the legs can take up stays.
  const std::vector<LateStartCase> cases = {
      {"3 s behind", {{-600, true}, {-300, true}, {100, true}}, 0},
      {"9 s behind", {{-1200, true}, {-900, true}, {-600, true}, {-300, true}, {100, true}}, 3},
      {"landed meanwhile", {{-1200, true}, {-900, false}, {-600, false}, {100, false}}, -1},
  };
  for (const LateStartCase& c : cases) {
    gf_clearAi();
    gf_resetSimQueues();
    LiveAircraft& a = addLive(HexId{93002}, "LATE2", AiObjectState::CreationQueued);
    lf_lateReports(a, c);
    queueResult(LiveCreated{ObjectId{430}, HexId{93002}, 3000});
    // Counts from 0 to 200 inclusive, the 201 calls after which a settling aircraft is set up.
    for (int call = 0; call <= 200; ++call) gf_processSimResults();
    const LiveAircraft& late = *gf_findLiveByHexId(HexId{93002});
    if (c.startsAt < 0) {
      // Here the simulator already has the object. The record cannot be dropped as in the test
      // before; it has to stay until the removal of its object is answered.
      EXPECT_EQ(late.objectState, AiObjectState::RemovalRequested) << c.name << ": its object goes again";
      continue;
    }
    EXPECT_EQ(late.objectState, AiObjectState::InSimulator) << c.name;
    EXPECT_DOUBLE_EQ(late.position.latitude, lf_lateLatitude(c.startsAt)) << c.name;
    EXPECT_DOUBLE_EQ(late.reports.front().latitude, lf_lateLatitude(c.startsAt)) << c.name;
  }
}

// ---- report tests ----

TEST_F(EngineRules, HoldTestMarksStandingAndJitterAndRefusesStandingInTheAir) {
  struct Case {
    const char* name;
    double dLat;
    bool airborne;
    bool departing;
    double lastGs;
    bool accepted;
    bool hold;
  };
  // A step of 0.0001 degrees of latitude is about 11 m and counts as jitter; 0.001 degrees, about
  // 111 m, is real movement. The refused reports also come back marked as holding, so a caller has
  // to go by the return value and not by the mark.
  const std::vector<Case> cases = {
      {"unmoved taxi report holds", 0, false, false, 10, true, true},
      {"jitter becomes a copy that holds", 0.0001, false, false, 10, true, true},
      {"moved on", 0.001, false, false, 10, true, false},
      {"unmoved airborne report refused", 0, true, false, 200, false, true},
      {"departing, unmoved after 60 kt, refused", 0, false, true, 60, false, true},
  };
  for (const Case& c : cases) {
    LiveAircraft a(lf_report(47, 8, c.lastGs, c.airborne, 100), lf_perf("HT"), 0);
    a.departing = c.departing;
    // Each new report claims 12 kt, so the zero checked below can only come from holdTest, which
    // changes the report it is given.
    PositionReport r = lf_report(47 + c.dLat, 8, 12, c.airborne, 400);
    EXPECT_EQ(a.holdTest(r), c.accepted) << c.name;
    EXPECT_EQ(r.hold, c.hold) << c.name;
    if (c.accepted && c.hold) {
      EXPECT_EQ(r.groundSpeed, 0) << c.name;
    }
  }
  // An unmoved airborne report again, which the table above refuses for an aeroplane.
  LiveAircraft heli(lf_report(47, 8, 0, true, 100), lf_perf("HELI", kCategoryRotorcraft), 0);
  PositionReport r = lf_report(47, 8, 0, true, 400);
  EXPECT_TRUE(heli.holdTest(r)) << "a rotorcraft may hover";
  EXPECT_TRUE(r.hold);
}

TEST_F(EngineRules, ShortStandingRunsOnTheGroundAreCollapsedLongOnesStay) {
  // Five and six lie on either side of the limit. Standing reports from tick 600 to 1800 span 12 s
  // and are collapsed; a sixth, at 2100, makes it 15 s and the run stays.
  for (int standing : {5, 6}) {
    LiveAircraft a(lf_report(47, 8, 10, false, 0), lf_perf("RUN"), 0);
    a.objectState = AiObjectState::InSimulator;
    a.liveState = LiveState::Taxi;
    a.onGround = true;
    // Moving, then standing reports 3 s apart, then moving on 100 m further.
    a.reports.push_back(lf_report(47.0005, 8, 10, false, 300));
    for (int i = 0; i < standing; ++i) {
      PositionReport s = lf_report(47.001, 8, 0, false, 600 + 300 * i);
      // The first report at the spot is the arrival and not yet a hold, so a run of six carries
      // five marks.
      s.hold = i > 0;
      a.reports.push_back(s);
    }
    // Only this report goes through appendReport; those before it were put in directly. The run
    // can be judged only now, when a moving report ends it.
    a.appendReport(lf_report(47.002, 8, 10, false, 600 + 300 * standing));
    std::size_t holding = 0;
    for (std::size_t i = 0; i < a.reports.size(); ++i) holding += a.reports[i].hold ? 1 : 0;
    EXPECT_EQ(holding, standing == 5 ? 0u : static_cast<std::size_t>(standing - 1)) << standing;
  }
}

TEST_F(EngineRules, RetimingKeepsAReportWithinItsMargins) {
  LiveAircraft a(lf_report(47, 8, 100, true, gf_now()), lf_perf("RT"), 0);
  a.reports.push_back(lf_report(47.1, 8, 100, true, gf_now() + 1000));
  // The argument counts ticks from now, not from the old due time. Asked for now + 4000 with the
  // report due at now + 1000, the record allows 1000 ticks of delay and stops at now + 2000.
  a.retimeNextReport(1000 + 3000);  // 30 s later than due
  EXPECT_EQ(a.reports[1].dueTick, gf_now() + 1000 + 1000) << "only 10 s later";
  // Puts the due time back, so the second half starts from the same state and not from the delayed
  // report.
  a.reports[1].dueTick = gf_now() + 1000;
  // This asks for 990 ticks earlier, which is granted in full.
  a.retimeNextReport(10);
  EXPECT_EQ(a.reports[1].dueTick, gf_now() + 10) << "earlier within the margin";
}

TEST_F(EngineRules, FlightPlansOnlyForAirportCodes) {
  gf_setDataFolder(folder);
  ASSERT_TRUE(gf_makeFlightPlanFolder());
  g_msfs2020.assign(false);
  struct Case {
    const char* origin;
    const char* destination;
    bool plan;
  };
  // One case has the bad character in the origin and one in the destination, so checking just one
  // of the two fields would not be enough to pass.
  for (const Case& c : {Case{"LSZH", "EDDF", true}, Case{"LS<H", "EDDF", false}, Case{"LSZH", "\"X\"", false}}) {
    LiveAircraft a(lf_report(47, 8, 100, true, 0), lf_perf("FP"), 0);
    // The object id gives the plan its file name, 700.pln, which is what the check below looks
    // for.
    a.objectId = ObjectId{700};
    a.identity.origin = c.origin;
    a.identity.destination = c.destination;
    a.setFlightPlan();
    EXPECT_EQ(a.flightPlanSet, c.plan) << c.origin;
    EXPECT_EQ(std::filesystem::exists(g_flightPlanFolder / "700.pln"), c.plan) << c.origin;
    // All cases write to the same name. Left in place, the plan of the first case would make the
    // refused ones look as if they had written one.
    std::filesystem::remove(g_flightPlanFolder / "700.pln");
  }
  const std::vector<std::string> shown = ui->shown();
  EXPECT_NE(
      std::find_if(shown.begin(), shown.end(),
                   [](const std::string& l) { return l.find("creating a flight plan failed !") != std::string::npos; }),
      shown.end());
  // The data folder is global and points into the temporary folder that is about to be deleted,
  // and the teardown clears only the flight plan folder.
  gf_setDataFolder({});
}

}  // namespace
}  // namespace kvt
