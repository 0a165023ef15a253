// The rules that take aircraft out, one table per rule: ghosts, duplicates and twins of static
// aircraft, the stand claims at placement and at parking, the user aircraft on the ground and in
// the air, static aircraft in the way of a taxiing live one, the blocked callsign, the live and the
// parked limits, the stayers of a renewal, the parked-time figure and the lost RealTraffic link.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "core/status_snapshot.h"
#include "airports/park_airports.h"
#include "core/day_slot.h"
#include "core/geo.h"
#include "core/settings_keys.h"
#include "core/message_line.h"
#include "core/ui_seam.h"
#include "links/rt_state.h"
#include "links/sim_queues.h"
#include "links/sim_user_aircraft.h"
#include "refdata/dbase.h"
#include "tests/support/captured_log.h"
#include "tests/support/occupancy_check.h"
#include "tests/support/recording_ui.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt::test {
namespace {

// All places in these tests are offsets in metres from this one point. The fixture also parks the
// user aircraft here, so a distance from the base is a distance from the user.
constexpr double kBaseLat = 47.0;
constexpr double kBaseLon = 8.0;
// Positions are given in metres for readability, but stand radii and half wingspans are stored in
// nautical miles. Multiply by this when filling a record and not when calling lf_at, which takes
// metres.
constexpr double kMetre = 1.0 / 1852.0;  // nautical miles
constexpr double kLargeHalfSpanM = 20.0;
constexpr double kHeavyHalfSpanM = 32.0;
constexpr std::int64_t kStampsPerMinute = 600000000;  // system time stamps of 100 ns

// The point north and east of the base, metres.
GeoPoint lf_at(double northM, double eastM) {
  // A degree of longitude shrinks with the cosine of the latitude, about 0.68 at 47 degrees, so
  // the east offset is divided by it. The base's cosine is used for all points. That is exact
  // enough for stands tens of metres apart, and the points many miles out are placed due north,
  // where the east offset is zero.
  return GeoPoint{kBaseLat + northM / kMetresPerDegreeLat,
                  kBaseLon + eastM / (kMetresPerDegreeLat * std::cos(kBaseLat * kDegToRad))};
}

// Fixture that builds the engine's global lists by hand instead of running ticks. A test places
// stands first, then live or static records on them, calls one rule directly and reads the object
// states, flags and log lines it left. The records live in the engine's own lists, so a test that
// loops over cases has to clear those lists itself between them.
class RemovalRules : public ::testing::Test {
 protected:
  // Settings, queues, model tables and the user aircraft are globals shared with other tests, so
  // each one a rule depends on gets a known value here. Settings go back to their defaults first,
  // because the later assignments would otherwise be overwritten.
  void SetUp() override {
    gf_resetAllParametersToDefaults();
    g_randomKey.assign(false);
    ui = std::make_shared<RecordingUi>();
    gf_setUiSink(ui);
    gf_resetMessageLine();  // empty, as a new process finds it (a test before may have left an error)
    gf_clearAi();
    gf_initAiContainers();
    gf_resetSimQueues();
    g_validModels = {"A320", "B77W"};
    g_largeModels = {"A320"};
    g_heavyModels = {"B77W"};
    // The rules compare wings in nautical miles, so the table holds 20 m and 32 m converted.
    // live() reads its half wingspan from here, which means a test that invents a type must add
    // its entry before it builds the aircraft.
    g_halfWingspans = {{"A320", kLargeHalfSpanM * kMetre}, {"B77W", kHeavyHalfSpanM * kMetre}};
    g_userAircraft = UserAircraftState{};
    g_userAircraft.latitude = kBaseLat;
    g_userAircraft.longitude = kBaseLon;
    // The user gets the same 20 m as an A320. The ground distance of 44 m in the user tests is
    // worked out from this value.
    g_userHalfWingspan.store(kLargeHalfSpanM * kMetre);
    g_maxPark = 0;
    // Weekday 3, half hour 20. statik() by default parks its aircraft since half hour 10 of the
    // same day, ten half hours earlier.
    g_nowSlot.store(gf_makeDaySlot(3, 20));
  }
  void TearDown() override {
    gf_clearAi();
    gf_resetSimQueues();
    g_dbaseTables = DbaseTables{};
    g_userAircraft = UserAircraftState{};
    g_userHalfWingspan.store(0);
    g_maxPark = 0;
    gf_setUiSink(nullptr);
  }

  // Stands in list order, each north and east of the base; overlapping ones marked as on loading.
  static void stands(const std::vector<std::pair<double, double>>& places, double radiusM = 20) {
    // The list is replaced under its mutex, and the lock is held until the stands are numbered,
    // their overlaps are marked and the generation is raised. A reader that takes the mutex
    // therefore cannot see a half-built list.
    std::lock_guard lock(g_parkPositionsMutex);
    g_parkPositions.clear();
    for (const auto& [north, east] : places) {
      ParkPosition p;
      // The name is taken from the size before the stand is added, so the first one becomes G1.
      // The tests rely on G1 being stand id 1, G2 id 2 and so on, both in calls and in the
      // expected log lines.
      p.name = "G" + std::to_string(g_parkPositions.size() + 1);
      const GeoPoint at = lf_at(north, east);
      p.lat = at.lat;
      p.lon = at.lon;
      p.radius = radiusM * kMetre;
      g_parkPositions.push_back(std::move(p));
    }
    lf_numberStands(g_parkPositions);
    lf_markOverlappingStands(g_parkPositions);
    ++g_parkPositionsGeneration;  // the stand list changed
  }
  // The id must exist, as the result of the lookup is dereferenced without a test. Calling
  // stands() again replaces the list, so a reference from before that call must not be used after
  // it.
  static const ParkPosition& stand(std::int32_t id) { return *gf_standById(id); }

  // Adds a taxiing live aircraft on the ground, by default 500 m east of the base and away from
  // the stands most tests use. The returned reference points into liveAircraft. Tests finish their
  // changes to it before they add or erase other records, or look the aircraft up again.
  static LiveAircraft& live(std::uint32_t hex, const std::string& callsign, const std::string& type = "A320",
                            GeoPoint at = lf_at(0, 500), AiObjectState state = AiObjectState::InSimulator) {
    LiveAircraft a;
    a.hexId = HexId{hex};
    a.identity.callsign = callsign;
    a.identity.type = type;
    a.identity.airline = callsign.substr(0, 3);
    a.category = type == "B77W" ? kCategoryHeavy : kCategoryLarge;
    // The subscript inserts an entry of zero for a type the table lacks. Such an aircraft would
    // have no wings and fit beside anything, so new types are registered first.
    a.halfWingspan = g_halfWingspans[type];
    gf_setMotionValues(a);
    a.objectState = state;
    // Only an aircraft in the simulator gets an object id, made unique by its hex id: 20001 gives
    // 20101. In the queued state it has none, so a test that needs a created but unsettled
    // aircraft sets objectId itself.
    a.objectId = state == AiObjectState::InSimulator ? ObjectId{100 + hex} : kNoObject;
    a.position.latitude = at.lat;
    a.position.longitude = at.lon;
    a.liveState = LiveState::Taxi;
    a.onGround = true;
    liveAircraft.push_back(std::move(a));
    gf_liveListChanged();
    return liveAircraft.back();
  }
  // A live aircraft parked at the stand, there for the minutes.
  static LiveAircraft& parked(std::uint32_t hex, const std::string& callsign, std::int32_t standId,
                              const std::string& type = "A320", double minutes = 10) {
    // Position, stand coordinates and stand id are all set to agree, and gf_occupyStand comes last
    // because it works from the finished record. Without that call the stand's occupied flag and
    // the aircraft would disagree, which gf_occupancyMismatch is there to report.
    const ParkPosition& p = stand(standId);
    LiveAircraft& a = live(hex, callsign, type, GeoPoint{p.lat, p.lon});
    a.liveState = LiveState::Parked;
    a.standId = standId;
    a.standLatitude = p.lat;
    a.standLongitude = p.lon;
    // The stand time is set back from now, so 10 minutes become 6,000,000,000 units of 100 ns.
    // Fractions of a minute are kept, which the tests of the stayers' limits use.
    a.standTime = lf_systemTime100ns() - static_cast<std::int64_t>(minutes * kStampsPerMinute);
    gf_occupyStand(a);
    return a;
  }
  // Adds a static aircraft with A320 wings. Unlike parked() it does not occupy the stand. It takes
  // the stand's coordinates when the id exists and leaves them at their defaults otherwise.
  static AiAircraft& statik(std::uint32_t hex, const std::string& callsign, std::int32_t standId,
                            DaySlot since = gf_makeDaySlot(3, 10), AiObjectState state = AiObjectState::InSimulator) {
    AiAircraft s;
    s.hexId = HexId{hex};
    s.identity.callsign = callsign;
    s.identity.type = "A320";
    s.halfWingspan = kLargeHalfSpanM * kMetre;
    s.objectState = state;
    s.objectId = state == AiObjectState::InSimulator ? ObjectId{5000 + hex} : kNoObject;
    s.standId = standId;
    if (const ParkPosition* p = gf_standById(standId)) {
      s.standLatitude = p->lat;
      s.standLongitude = p->lon;
    }
    s.parkedSince = since;
    staticAircraft.push_back(std::move(s));
    return staticAircraft.back();
  }
  // Returns the first record with the callsign, or null. Where a test has two records with one
  // callsign it has to look the later one up by hex id or by index instead.
  static const LiveAircraft* find(const std::string& callsign) {
    for (const LiveAircraft& a : liveAircraft)
      if (a.identity.callsign == callsign) return &a;
    return nullptr;
  }
  // False means either that the aircraft stays or that it is no longer listed. A test that cares
  // about the difference also checks find(), the erase flag or the list's size.
  static bool removed(const std::string& callsign) {
    const LiveAircraft* a = find(callsign);
    return a != nullptr && a->objectState == AiObjectState::RemovalRequested;
  }
  static bool staticRemoved(const std::string& callsign) {
    for (const AiAircraft& s : staticAircraft)
      if (s.identity.callsign == callsign) return s.objectState == AiObjectState::RemovalRequested;
    return false;
  }
  // The names are sorted, so expected lists are written alphabetically and do not depend on the
  // order in which a rule walks the list. FL10 therefore stands before FL11, whichever is farther
  // away.
  static std::vector<std::string> removedLive() {
    std::vector<std::string> out;
    for (const LiveAircraft& a : liveAircraft)
      if (a.objectState == AiObjectState::RemovalRequested) out.push_back(a.identity.callsign);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The line break is part of the search, so the end of the line must match exactly. Its start is
  // open, which lets text written before the message pass.
  bool logged(const std::string& line) { return log.text().find(line + "\n") != std::string::npos; }

  CapturedLog log;
  std::shared_ptr<RecordingUi> ui;
};

// ---- ghosts ----

TEST_F(RemovalRules, ArrivingFlightRemovesItsGhostAndTheGhostNeverComesBack) {
  stands({{0, 0}});
  parked(20001, "SWR12_", 1);
  live(20002, "EZY7_");
  gf_removeGhost("SWR12");
  gf_removeGhost("EZY7");
  gf_removeGhost("DLH1");  // no ghost: nothing, no line
  EXPECT_EQ(removedLive(), (std::vector<std::string>{"EZY7_", "SWR12_"}));
  EXPECT_EQ(g_ghostCallsigns, (std::vector<std::string>{"SWR12_", "EZY7_"}));
  EXPECT_TRUE(logged("G1      : SWR12_   is a ghost and will be removed, continue with SWR12"));
  EXPECT_TRUE(logged("          EZY7_    is a ghost and will be removed, continue with EZY7"));
  EXPECT_EQ(log.text().find("DLH1"), std::string::npos);
  EXPECT_TRUE(find("SWR12_")->occupiesStand == false) << "its stand is free again";
  EXPECT_EQ(gf_occupancyMismatch(), "");

  // A later flight with a listed ghost callsign is never placed.
  LiveAircraft& again = live(20003, "EZY7_", "A320", lf_at(0, 500), AiObjectState::NotCreated);
  again.liveState = LiveState::New;
  PositionReport r;
  r.latitude = kBaseLat;
  r.longitude = kBaseLon + 0.01;
  r.dueTick = gf_now();
  again.reports.push_back(r);
  again.reports.push_back(r);
  again.waitForPlacement();
  // The lookup goes by hex id because the first EZY7_ is still in the list, waiting for its
  // removal. The refused flight is only flagged here and leaves the list when flagged records are
  // erased.
  EXPECT_TRUE(gf_findLiveByHexId(HexId{20003})->erase);

  // A restart forgets the ghosts of the last run.
  gf_clearAi();
  EXPECT_TRUE(g_ghostCallsigns.empty());
}

TEST_F(RemovalRules, GhostOfAPresentFlightOnlyWhileThatFlightIsNotBeingRemoved) {
  struct Case {
    const char* name;
    std::string present;
    AiObjectState state;
    std::string asked;
    bool ghost;
  };
  // The name asked about ends in an underscore and the present flight carries the same name
  // without it. A flight whose creation is only queued already counts as present. One that is
  // being removed does not, since its place is about to become free.
  const std::vector<Case> cases = {
      {"present in the simulator", "BAW5", AiObjectState::InSimulator, "BAW5_", true},
      {"present, creation queued", "BAW5", AiObjectState::CreationQueued, "BAW5_", true},
      {"present but being removed", "BAW5", AiObjectState::RemovalRequested, "BAW5_", false},
      {"no underscore", "BAW5", AiObjectState::InSimulator, "BAW5", false},
      {"another flight", "BAW6", AiObjectState::InSimulator, "BAW5_", false},
  };
  for (const Case& c : cases) {
    liveAircraft.clear();
    live(20010, c.present, "A320", lf_at(0, 500), c.state);
    EXPECT_EQ(gf_isGhostOfPresent(c.asked), c.ghost) << c.name;
  }
}

// ---- duplicates and twins of static aircraft ----

TEST_F(RemovalRules, QueuedLiveFlightRemovesTheStaticAircraftShowingTheSameAircraft) {
  stands({{0, 0}, {0, 100}});
  struct Case {
    const char* name;
    std::function<void(LiveAircraft&, AiAircraft&)> setUp;
    bool removed;
    std::string line;  // "" when none is expected
  };
  // Each case changes a matched pair that starts with nothing in common, so the one field it sets
  // decides the outcome. The quoted part of a log line is the second and third callsign with a
  // blank between them, which is why a flight without either shows up as a lone blank in quotes.
  const std::vector<Case> cases = {
      {"coupled hex id",
       [](LiveAircraft& l, AiAircraft& s) {
         // The hex id counts only together with the coupled flag. The next case sets the same id
         // without the flag and expects the static aircraft to stay.
         s.coupled = true;
         s.coupledHexId = l.hexId;
       },
       true, "G1      : SWR1*    removed, new on ground SWR100 has same hexid"},
      {"coupled flag clear", [](LiveAircraft& l, AiAircraft& s) { s.coupledHexId = l.hexId; }, false, ""},
      {"same registration",
       [](LiveAircraft& l, AiAircraft& s) {
         l.identity.registration = "HBJOA";
         s.identity.registration = "HBJOA";
         l.onGround = false;
       },
       true, "G1      : SWR1*    HBJOA removed, new airborne SWR100 has same regcode HBJOA"},
      {"no registration is no match", [](LiveAircraft&, AiAircraft& s) { s.identity.registration.clear(); }, false, ""},
      {"its second callsign is the flight's",
       [](LiveAircraft&, AiAircraft& s) {
         s.identity.callsign2 = "SWR100";
         s.identity.callsign3 = "SWR101";
       },
       true, "G1      : SWR1*    \"SWR100 SWR101\" removed, new on ground SWR100 \" \" has same callsign"},
      {"the flight's third callsign is its third",
       [](LiveAircraft& l, AiAircraft& s) {
         l.identity.callsign2 = "SWR099";
         l.identity.callsign3 = "SWR101";
         s.identity.callsign2 = "SWR099";
         s.identity.callsign3 = "SWR101";
       },
       true,
       "G1      : SWR1*    \"SWR099 SWR101\" removed, new on ground SWR100 \"SWR099 SWR101\" has coupled callsign"},
      {"a ghost of the static's flight",
       [](LiveAircraft& l, AiAircraft& s) {
         // The trailing underscore is disregarded for this match: SWR100_ is taken for SWR100,
         // which is the static aircraft's third callsign, so the pair is reported as coupled.
         l.identity.callsign = "SWR100_";
         s.identity.callsign3 = "SWR100";
       },
       true, "G1      : SWR1*    \" SWR100\" removed, new on ground SWR100_ \" \" has coupled callsign"},
      {"static still being created",
       [](LiveAircraft&, AiAircraft& s) {
         s.identity.callsign2 = "SWR100";
         s.objectState = AiObjectState::CreationQueued;
       },
       false, ""},
      {"nothing in common", [](LiveAircraft&, AiAircraft&) {}, false, ""},
  };
  for (const Case& c : cases) {
    liveAircraft.clear();
    staticAircraft.clear();
    LiveAircraft& l = live(20100, "SWR100");
    // With the flag set, the check uses the second and third callsigns as the case wrote them. A
    // flag of 0 would start the search for coupled callsigns first, as the next test shows.
    l.identity.flag = 1;  // the coupled-callsign search has run
    AiAircraft& s = statik(7, "SWR1*", 1);
    c.setUp(l, s);
    // A log of its own for each case, started after the records are built. A line from an earlier
    // case can therefore neither satisfy the search for the expected text nor break the check that
    // nothing was removed.
    CapturedLog caseLog;
    gf_queueStaticCheck(l.hexId);
    gf_checkNextQueuedFlight();
    EXPECT_TRUE(g_staticCheckQueue.empty()) << c.name;
    EXPECT_EQ(staticRemoved("SWR1*"), c.removed) << c.name;
    const std::string text = caseLog.text();
    if (c.line.empty()) {
      EXPECT_EQ(text.find("removed"), std::string::npos) << c.name << text;
    } else {
      EXPECT_NE(text.find(c.line), std::string::npos) << c.name << "\n" << text;
    }
  }
}

// The queue holds an unknown hex id and then DLH4. The first call uses up the unknown entry and
// removes nothing, and the second handles DLH4. Two statics share its registration DAIBC, and the
// one earlier in the list goes while the other stays.
TEST_F(RemovalRules, StaticCheckTakesOneEntryASecondAndOnlyTheFirstMatchingStatic) {
  stands({{0, 0}, {0, 100}, {0, 200}});
  LiveAircraft& l = live(20200, "DLH4");
  l.identity.registration = "DAIBC";
  statik(1, "DLH1*", 1).identity.registration = "DXXXX";
  statik(2, "DLH2*", 2).identity.registration = "DAIBC";
  statik(3, "DLH3*", 3).identity.registration = "DAIBC";
  gf_queueStaticCheck(HexId{999999});  // a flight that has gone: taken off without effect
  gf_queueStaticCheck(l.hexId);
  gf_checkNextQueuedFlight();
  EXPECT_EQ(g_staticCheckQueue.size(), 1u);
  EXPECT_FALSE(staticRemoved("DLH2*"));
  gf_checkNextQueuedFlight();
  EXPECT_TRUE(g_staticCheckQueue.empty());
  EXPECT_FALSE(staticRemoved("DLH1*"));
  EXPECT_TRUE(staticRemoved("DLH2*"));
  EXPECT_FALSE(staticRemoved("DLH3*")) << "one static per entry";
  EXPECT_EQ(find("DLH4")->identity.flag, 1) << "the coupled-callsign search ran once";
}

TEST_F(RemovalRules, StaticTwinOfALiveAircraftOnTheGroundGoes) {
  stands({{0, 0}, {0, 100}});
  struct Case {
    const char* name;
    bool onGround;
    AiObjectState liveState;
    std::string registration;
    std::string firstStatic;
    AiObjectState firstState;
    std::string removedStatic;  // "" for none
  };
  // Both statics carry the registration FGKXA and one of them also has the live callsign with a
  // star, so list order decides between two possible matches. In the second case OTHER* is first
  // and goes by registration although AFR9* follows. In the last case AFR9* is still being
  // created, so the walk goes on to OTHER*.
  const std::vector<Case> cases = {
      {"callsign with a star", true, AiObjectState::InSimulator, "", "AFR9*", AiObjectState::InSimulator, "AFR9*"},
      {"same registration", true, AiObjectState::InSimulator, "FGKXA", "OTHER*", AiObjectState::InSimulator, "OTHER*"},
      {"airborne live aircraft", false, AiObjectState::InSimulator, "FGKXA", "AFR9*", AiObjectState::InSimulator, ""},
      {"live aircraft still settling", true, AiObjectState::CreationQueued, "", "AFR9*", AiObjectState::InSimulator,
       ""},
      {"static being created is passed over", true, AiObjectState::InSimulator, "FGKXA", "AFR9*",
       AiObjectState::CreationQueued, "OTHER*"},
  };
  for (const Case& c : cases) {
    liveAircraft.clear();
    staticAircraft.clear();
    LiveAircraft& l = live(20300, "AFR9", "A320", lf_at(0, 500), c.liveState);
    l.onGround = c.onGround;
    l.identity.registration = c.registration;
    statik(1, c.firstStatic, 1, gf_makeDaySlot(3, 10), c.firstState).identity.registration = "FGKXA";
    // The second static gets whichever of the two callsigns the first did not, so both are present
    // in each case and the rule has a wrong choice it could make.
    statik(2, c.firstStatic == "AFR9*" ? "OTHER*" : "AFR9*", 2).identity.registration = "FGKXA";
    gf_removeStaticTwin(liveAircraft.back());
    std::vector<std::string> gone;
    for (const AiAircraft& s : staticAircraft)
      if (s.objectState == AiObjectState::RemovalRequested) gone.push_back(s.identity.callsign);
    EXPECT_EQ(gone, c.removedStatic.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.removedStatic})
        << c.name;
  }
}

// ---- stand claims ----

TEST_F(RemovalRules, FlightPlacedAtAStandAgainstTheLiveAircraftParkedThere) {
  stands({{0, 0}, {0, 200}});
  struct Case {
    const char* name;
    std::string existing;
    bool reportAtStand;
    std::string newcomer;
    bool refused;
    bool existingRemoved;
    std::string line;
  };
  // The outcome depends on which side is the ghost before it depends on reports. A ghost newcomer
  // is refused, a parked ghost gives way to a real flight, and the same callsign replaces its own
  // earlier record. Between two real flights the parked one keeps the stand only while it is still
  // reported there.
  const std::vector<Case> cases = {
      {"same callsign", "SWR1", false, "SWR1", false, true,
       "G1      : SWR1     ac with same callsign SWR1 wants it, remove existing ... "},
      {"ghost of the parked flight", "SWR1", false, "SWR1_", true, false,
       "G1      : SWR1     ghost SWR1_ wants it, but don't do it ... "},
      {"flight of the parked ghost", "SWR1_", false, "SWR1", false, true, "G1      : SWR1_    ghost, replace by SWR1"},
      {"another flight than the parked ghost", "SWR1_", false, "EZY2", false, true,
       "G1      : SWR1_    ghost, replace by EZY2"},
      {"a ghost against a parked flight", "SWR1", false, "EZY2_", true, false,
       "G1      : SWR1     ghost EZY2_ wants it, refused "},
      {"parked one still reported at the stand", "SWR1", true, "EZY2", true, false,
       "G1      : SWR1     other live EZY2 wants it? "},
      {"parked one no longer reported", "SWR1", false, "EZY2", false, true,
       "G1      : SWR1     removed because of new EZY2"},
      // A longer callsign is another flight, not a ghost: the parked one without reports gives way.
      {"callsign one character longer", "SWR12", false, "SWR123", false, true,
       "G1      : SWR12    removed because of new SWR123"},
  };
  for (const Case& c : cases) {
    liveAircraft.clear();
    CapturedLog caseLog;
    parked(20400, c.existing, 1).reportAtStand = c.reportAtStand;
    live(20401, "OTHER", "A320", lf_at(0, 200)).liveState = LiveState::Parked;  // parked elsewhere: not concerned
    LiveAircraft& newcomer = live(20402, c.newcomer, "A320", lf_at(0, 0), AiObjectState::NotCreated);
    // The function returns true when the newcomer may have the stand. The table says refused,
    // hence the negation. The newcomer is not created yet, so refusing it leaves nothing to take
    // out of the simulator.
    EXPECT_EQ(gf_claimStandAtPlacement(newcomer, stand(1)), !c.refused) << c.name;
    EXPECT_EQ(removed(c.existing), c.existingRemoved) << c.name;
    EXPECT_FALSE(removed("OTHER")) << c.name;
    EXPECT_NE(caseLog.text().find(c.line), std::string::npos) << c.name << "\n" << caseLog.text();
    // When the parked aircraft is sent away its stand must be released in the same step. Otherwise
    // the flag would still claim an aircraft that no longer counts as occupying it.
    EXPECT_EQ(gf_occupancyMismatch(), "") << c.name;
  }
}

TEST_F(RemovalRules, WingsAtAdjacentStandsRefuseAPlacementAndRemoveAtAParking) {
  // Two stands 30 m apart overlap; two large aircraft with 20-m half wingspans would touch.
  stands({{0, 0}, {0, 30}});
  ASSERT_EQ(stand(1).overlapping, (std::vector<std::int32_t>{2}));
  struct Case {
    const char* name;
    std::string neighbourType;
    double neighbourHalfSpanM;
    bool refused;
    std::string line;
  };
  // The neighbour's wing decides: 20 m and 20 m need 40 m where 30 m are available, while 5 m and
  // 20 m need only 25 m. The refused column serves both loops below. At a placement it means the
  // newcomer is turned away, and at a parking it means the neighbour is removed.
  const std::vector<Case> cases = {
      {"large beside large", "A320", kLargeHalfSpanM, true,
       "G2      : KLM2     at adjacent and colliding, G1 blocks live EZY1 parking"},
      {"wings that fit", "SMAL", 5, false,
       "G2      : KLM2     stays, while live EZY1 at adjacent, and possibly colliding G1, is parking, but wingspans "
       "fit "},
  };
  // Registered before the loop, because parked() copies the half wingspan from this table when it
  // builds the neighbour.
  g_halfWingspans["SMAL"] = 5 * kMetre;
  for (const Case& c : cases) {
    liveAircraft.clear();
    CapturedLog caseLog;
    parked(20500, "KLM2", 2, c.neighbourType);
    LiveAircraft& newcomer = live(20501, "EZY1", "A320", lf_at(0, 0), AiObjectState::NotCreated);
    EXPECT_EQ(gf_claimStandAtPlacement(newcomer, stand(1)), !c.refused) << c.name;
    EXPECT_FALSE(removed("KLM2")) << c.name << ": a placement never removes a neighbour";
    EXPECT_NE(caseLog.text().find(c.line), std::string::npos) << c.name << "\n" << caseLog.text();
  }
  // The same callsign at the neighbour stand is not another aircraft.
  liveAircraft.clear();
  parked(20502, "EZY1", 2);
  EXPECT_TRUE(gf_claimStandAtPlacement(live(20503, "EZY1", "A320", lf_at(0, 0), AiObjectState::NotCreated), stand(1)));

  // A live aircraft claiming the stand to park: the one parked on it and the touching neighbour go.
  for (const Case& c : cases) {
    liveAircraft.clear();
    CapturedLog caseLog;
    parked(20510, "SWR1", 1);
    parked(20511, "KLM2", 2, c.neighbourType);
    LiveAircraft& parking = live(20512, "EZY1");
    gf_clearStandForParking(parking, stand(1));
    EXPECT_TRUE(removed("SWR1")) << c.name;
    EXPECT_EQ(removed("KLM2"), c.refused) << c.name;
    const std::string text = caseLog.text();
    EXPECT_NE(text.find("G1      : SWR1     removed "), std::string::npos) << text;
    if (c.refused) {
      EXPECT_NE(text.find("G2      : KLM2     removed by adjacent parking EZY1 "), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find("G2      : KLM2     stays, while live EZY1 at adjacent, and possibly colliding G1, is "
                          "parking, but wingspans fit\n"),
                std::string::npos)
          << text;
    }
    EXPECT_EQ(gf_occupancyMismatch(), "") << c.name;
  }
}

TEST_F(RemovalRules, StandingFlightIsNotCreatedBesideAParkedOneWhoseWingsItWouldTouch) {
  stands({{0, 0}, {0, 30}});
  g_parkAirport.assign("LSXX");
  g_parkAirportPosition = lf_at(0, 0);
  g_parkingActive.store(true);
  // Creation asks the matcher for a model title. A fixed answer keeps a missing livery from being
  // the reason that a flight is given up, so only the stand decides.
  gf_setLiveryMatcher([](AircraftPerfData&) -> std::string_view { return "Airbus A320 Test"; });
  auto standingAt = [](std::uint32_t hex, const std::string& callsign, const ParkPosition& p) -> LiveAircraft& {
    LiveAircraft& a = live(hex, callsign, "A320", GeoPoint{p.lat, p.lon}, AiObjectState::NotCreated);
    a.liveState = LiveState::New;
    PositionReport r;
    r.latitude = p.lat;
    r.longitude = p.lon;
    // Two equal reports with hold set, both due now, describe an aircraft standing on the stand's
    // exact position. That makes firstPlacement treat it as one to be parked and not as one that
    // taxies.
    r.hold = true;
    r.dueTick = gf_now();
    a.reports.push_back(r);
    a.reports.push_back(r);
    return a;
  };
  parked(20600, "KLM2", 2);
  standingAt(20601, "EZY1", stand(1)).firstPlacement();
  EXPECT_TRUE(find("EZY1")->erase) << "given up";
  EXPECT_FALSE(stand(1).occupied);

  liveAircraft.clear();
  gf_liveListChanged();
  {
    std::lock_guard lock(g_parkPositionsMutex);
    // Emptying the live list by hand does not release the stands, so stand 2 would stay marked as
    // occupied by an aircraft that is gone. Clearing the flags lets the second placement start
    // from an empty apron and keeps the occupancy check meaningful.
    for (ParkPosition& p : g_parkPositions) p.occupied = false;
  }
  standingAt(20602, "EZY1", stand(1)).firstPlacement();
  const LiveAircraft* placed = find("EZY1");
  ASSERT_NE(placed, nullptr);
  EXPECT_FALSE(placed->erase);
  EXPECT_EQ(placed->liveState, LiveState::Parked);
  EXPECT_EQ(placed->parkedSince, g_nowSlot.load()) << "parked since its placement";
  EXPECT_EQ(gf_occupancyMismatch(), "");
  // TearDown does not reset the matcher, the parking switch or the park airport, so they are put
  // back here for the tests that follow.
  gf_setLiveryMatcher({});
  g_parkingActive.store(false);
  g_parkAirport.assign("");
  g_parkAirportPosition = GeoPoint{};
}

TEST_F(RemovalRules, ParkingAircraftClearsItsNeighbourAndItsArrivalKeepsTheParkedLimit) {
  stands({{0, 0}, {0, 30}, {0, 300}});
  parked(27001, "KLM2", 2, "A320", 30);
  parked(27002, "KLM3", 3, "A320", 60);
  LiveAircraft& a = live(27003, "EZY1", "A320", lf_at(-60, 0));
  PositionReport r;
  // The last report holds 5 m south of G1 while the aircraft is still 60 m away. The stand is
  // therefore the one nearest to where the flight ends: G1 at 5 m, with G2 about 30 m off and G3
  // 300 m off.
  const GeoPoint last = lf_at(-5, 0);
  r.latitude = last.lat;
  r.longitude = last.lon;
  r.hold = true;
  r.dueTick = gf_now() + 100;
  a.reports.push_back(r);
  ASSERT_TRUE(a.parkAtNearestStand(false));
  EXPECT_EQ(a.standId, 1);
  EXPECT_EQ(a.liveState, LiveState::Parking);
  EXPECT_EQ(removedLive(), (std::vector<std::string>{"KLM2"})) << "its wings would touch the parking one's";
  EXPECT_EQ(gf_occupancyMismatch(), "");

  // It arrives: with room for one parked aircraft the one parked longest goes.
  g_maxPark = 1;
  a.position.latitude = stand(1).lat;
  a.position.longitude = stand(1).lon;
  a.arrivedAtStand();
  EXPECT_EQ(a.liveState, LiveState::Parked);
  EXPECT_EQ(removedLive(), (std::vector<std::string>{"KLM2", "KLM3"}));
  EXPECT_EQ(gf_occupancyMismatch(), "");
}

TEST_F(RemovalRules, LiveAircraftAtAStandPushesTheStaticsThereAndThoseWhoseWingsItWouldTouch) {
  stands({{0, 0}, {0, 30}, {0, -30}});
  struct Case {
    const char* name;
    AiObjectState onStand;
    bool queued;  // its creation waits in the engine's queue
    std::string line;
  };
  // How a static aircraft is pushed away depends on how far its creation has come. In the
  // simulator it gets a removal request. Waiting in the engine's queue it is dropped together with
  // its request. Once the request has been handed on it has no object to remove yet, so it is
  // marked to be removed as soon as it is created.
  const std::vector<Case> cases = {
      {"in the simulator", AiObjectState::InSimulator, false, "G1      : ST1*     HBAAA makes place for EZY1 HBEZY "},
      {"creation queued", AiObjectState::CreationQueued, true, "queued G1      : ST1*     HBAAA makes place for EZY1 "},
      {"creation with the simulator link", AiObjectState::CreationQueued, false, ""},
  };
  g_halfWingspans["SMAL"] = 5 * kMetre;
  for (const Case& c : cases) {
    staticAircraft.clear();
    staticCreateQueue.clear();
    CapturedLog caseLog;
    statik(1, "ST1*", 1, gf_makeDaySlot(3, 10), c.onStand).identity.registration = "HBAAA";
    if (c.queued) {
      AiCreateRequest r;
      r.callsign = "ST1*";
      r.hexId = HexId{1};
      staticCreateQueue.push_back(r);
    }
    statik(2, "ST2*", 2);                         // 30 m away: 20 + 20 m of wings touch
    // Only the type is changed and the record's own half wingspan stays at 20 m, which would need
    // 40 m. That the aircraft is expected to stay shows that the width is looked up by type, here
    // 5 m.
    statik(3, "ST3*", 3).identity.type = "SMAL";  // 30 m away: 5 + 20 m fit
    LiveAircraft& l = live(26001, "EZY1", "A320", lf_at(0, 0), AiObjectState::NotCreated);
    l.identity.registration = "HBEZY";
    lf_clearStandOfStatics(l, 1);
    // The record is searched for after the call because the queued case takes it out of the list.
    // A reference kept from statik() could by then refer to a different aircraft.
    const AiAircraft* st1 = nullptr;
    for (const AiAircraft& st : staticAircraft)
      if (st.identity.callsign == "ST1*") st1 = &st;
    if (c.onStand == AiObjectState::InSimulator) {
      EXPECT_TRUE(staticRemoved("ST1*")) << c.name;
    } else if (c.queued) {
      EXPECT_EQ(st1, nullptr) << c.name << ": dropped with its request";
      EXPECT_TRUE(staticCreateQueue.empty()) << c.name;
    } else {
      ASSERT_NE(st1, nullptr) << c.name;
      EXPECT_TRUE(st1->removeWhenCreated) << c.name;
    }
    EXPECT_TRUE(staticRemoved("ST2*")) << c.name;
    EXPECT_FALSE(staticRemoved("ST3*")) << c.name;
    const std::string text = caseLog.text();
    if (!c.line.empty()) {
      EXPECT_NE(text.find(c.line), std::string::npos) << c.name << "\n" << text;
    }
    EXPECT_NE(text.find("G2      : ST2*     removed by adjacent parking EZY1 at 1\n"), std::string::npos) << text;
  }
}

TEST_F(RemovalRules, QueuedStaticDroppedForALiveAircraftLeavesTheOtherQueuedStaticsAlone) {
  // The dropped record is replaced by the last one of the list; that one and its request stay.
  stands({{0, 0}, {0, 500}});
  statik(1, "ST1*", 1, gf_makeDaySlot(3, 10), AiObjectState::CreationQueued);
  statik(2, "ST2*", 2, gf_makeDaySlot(3, 10), AiObjectState::CreationQueued);
  for (const char* callsign : {"ST1*", "ST2*"}) {
    AiCreateRequest r;
    r.callsign = callsign;
    // The third character is the digit, so ST1* gets hex id 1 and ST2* gets 2, the same as their
    // records. A request and its aircraft have to agree for the drop to find both.
    r.hexId = HexId{callsign[2] == '1' ? 1u : 2u};
    staticCreateQueue.push_back(r);
  }
  LiveAircraft& l = live(26101, "EZY1", "A320", lf_at(0, 0), AiObjectState::NotCreated);
  lf_clearStandOfStatics(l, 1);
  // ST2* has moved to index 0, the place the dropped record had. Code that went on using that
  // index or a reference to it after the drop would mark ST2* by mistake, and the flag checked
  // below would show it.
  ASSERT_EQ(staticAircraft.size(), 1u);
  EXPECT_EQ(staticAircraft[0].identity.callsign, "ST2*");
  EXPECT_FALSE(staticAircraft[0].removeWhenCreated);
  ASSERT_EQ(staticCreateQueue.size(), 1u);
  EXPECT_EQ(staticCreateQueue.front().callsign, "ST2*");
}

// ---- the user aircraft ----

TEST_F(RemovalRules, UserAircraftOnTheGroundRemovesTheFirstLiveAircraftTooNearElseAStatic) {
  // 1.1 x (20 m + 20 m) = 44 m.
  struct Case {
    const char* name;
    double liveEastM;
    bool liveOnGround;
    AiObjectState liveState;
    bool liveRemoved;
    bool staticRemoved;
  };
  // A call takes out one aircraft at most, and live aircraft are looked at first. At 43 m the live
  // one is inside the 44 m and the static at 40 m is spared. At 45 m, in the air or still
  // settling, the live one is passed over and the static goes in its place.
  const std::vector<Case> cases = {
      {"taxiing live aircraft 43 m away", 43, true, AiObjectState::InSimulator, true, false},
      {"live aircraft 45 m away: the static 40 m away goes", 45, true, AiObjectState::InSimulator, false, true},
      {"airborne above the user", 10, false, AiObjectState::InSimulator, false, true},
      {"live aircraft still settling", 10, true, AiObjectState::CreationQueued, false, true},
  };
  for (const Case& c : cases) {
    liveAircraft.clear();
    staticAircraft.clear();
    stands({{0, 40}});
    live(20700, "SWR7", "A320", lf_at(0, c.liveEastM), c.liveState).onGround = c.liveOnGround;
    statik(1, "STAT*", 1);
    // About one centimetre. The static aircraft are checked only when the user's position differs
    // from that of the last check, and this counts as a move without changing the distances the
    // case depends on.
    g_userAircraft.latitude += 1e-7;  // the user moved since the last check
    gf_collisionUserGnd();
    EXPECT_EQ(removed("SWR7"), c.liveRemoved) << c.name;
    EXPECT_EQ(staticRemoved("STAT*"), c.staticRemoved) << c.name;
  }
  // A user standing still checks the static aircraft only once.
  staticAircraft.clear();
  liveAircraft.clear();
  gf_collisionUserGnd();
  // This aircraft appears 40 m from a user who has not moved since the preceding call, so the
  // check is skipped although it is near enough. The small change of longitude further down makes
  // the same aircraft go.
  statik(2, "LATE*", 1);
  gf_collisionUserGnd();
  EXPECT_FALSE(staticRemoved("LATE*"));
  g_userAircraft.longitude += 1e-7;
  gf_collisionUserGnd();
  EXPECT_TRUE(staticRemoved("LATE*"));
  EXPECT_EQ(log.text().find("removed"), std::string::npos) << "no log line";
}

TEST_F(RemovalRules, UserAircraftInTheAirRemovesWhatWouldCrossItsWay) {
  g_userAircraft.altitude = 5000;
  g_userAircraft.heading = 0;  // north
  g_userAircraft.heightAboveGround = 400;
  const GeoPoint user{kBaseLat, kBaseLon};
  struct Case {
    const char* name;
    bool onGround;
    double bearingDeg;  // from the user aircraft to the live aircraft
    double distanceNm;  // from the user aircraft
    double headingDeg;  // the live aircraft's
    double altitudeFt;  // the live aircraft's
    double userAglFt;   // the user's height above ground
    bool removed;
  };
  // In the air the rule looks at whether the other aircraft's line of flight passes close to the
  // user, in either direction, so flying away on that line counts like coming head-on. For
  // aircraft on the ground it looks at the user's own line instead, which is why their heading of
  // 90 degrees does not matter.
  const std::vector<Case> cases = {
      {"coming head-on 3 nm ahead", false, 0, 3, 180, 5200, 3000, true},
      {"flying away on the user's line", false, 0, 3, 0, 5200, 3000, true},
      {"beyond 4 nm", false, 0, 4.1, 180, 5000, 3000, false},
      {"1000 ft apart", false, 0, 3, 180, 6000, 3000, false},
      // At 1 nm a heading 6 degrees off the bearing passes 635 ft from the user, 8 degrees 846 ft.
      {"passing 635 ft from the user", false, 90, 1, 276, 5000, 3000, true},
      {"passing 846 ft from the user", false, 90, 1, 278, 5000, 3000, false},
      {"crossing at right angles", false, 90, 2, 0, 5000, 3000, false},
      {"on the ground ahead of a low user", true, 0, 0.5, 90, 0, 400, true},
      // sin(0.5 deg) x 0.5 nm = 27 ft; sin(1.2 deg) x 0.5 nm = 64 ft.
      {"on the ground 27 ft beside the line", true, 0.5, 0.5, 90, 0, 400, true},
      {"on the ground 64 ft beside the line", true, 1.2, 0.5, 90, 0, 400, false},
      {"on the ground behind, off to one side", true, 200, 0.5, 90, 0, 400, false},
      {"on the ground, user above 500 ft", true, 0, 0.5, 90, 0, 600, false},
      {"on the ground beyond 1 nm", true, 0, 1.1, 90, 0, 400, false},
  };
  for (const Case& c : cases) {
    liveAircraft.clear();
    g_userAircraft.heightAboveGround = c.userAglFt;
    // The aircraft is placed by bearing and distance from the user along a great circle, with
    // 6076.11549 feet to the nautical mile. The expected passing distances of 635 ft and 846 ft
    // use the same feet: sin(6 deg) x 6076 and sin(8 deg) x 6076.
    const GeoPoint at = gf_destinationPoint(user, c.bearingDeg * kDegToRad, c.distanceNm * 6076.11549);
    LiveAircraft& a = live(20800, "AIR1", "A320", at);
    a.onGround = c.onGround;
    a.position.heading = c.headingDeg * kDegToRad;
    a.position.altitude = c.altitudeFt;
    EXPECT_EQ(gf_collisionUserAir(a), c.removed) << c.name;
    EXPECT_EQ(removed("AIR1"), c.removed) << c.name;
  }
  liveAircraft.clear();
  live(20801, "SETL", "A320", user, AiObjectState::CreationQueued).onGround = false;
  EXPECT_FALSE(gf_collisionUserAir(liveAircraft.back())) << "only aircraft in the simulator";
}

TEST_F(RemovalRules, TaxiingLiveAircraftRemovesTheStaticInItsWay) {
  stands({{0, 0}, {0, 100}});
  struct Case {
    const char* name;
    LiveState state;
    bool departing;
    bool moved;
    AiObjectState staticState;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"taxiing past", LiveState::Taxi, false, true, AiObjectState::InSimulator, true},
      {"parking past", LiveState::Parking, false, true, AiObjectState::InSimulator, true},
      {"taking off", LiveState::Taxi, true, true, AiObjectState::InSimulator, false},
      {"not moved since the last check", LiveState::Taxi, false, false, AiObjectState::InSimulator, false},
      {"parked", LiveState::Parked, false, true, AiObjectState::InSimulator, false},
      {"static still being created", LiveState::Taxi, false, true, AiObjectState::CreationQueued, false},
  };
  for (const Case& c : cases) {
    liveAircraft.clear();
    staticAircraft.clear();
    CapturedLog caseLog;
    // FAR* comes first in the list but stands 60 m from the taxiing aircraft, so the walk has to
    // go past it to reach NEAR* at 40 m. Both are measured against 1.1 x (20 m + 20 m) = 44 m.
    statik(1, "FAR*", 2);
    statik(2, "NEAR*", 1, gf_makeDaySlot(3, 10), c.staticState);
    LiveAircraft& a = live(20900, "TAXI1", "A320", lf_at(0, 40));  // 40 m from G1, under 44 m
    a.liveState = c.state;
    a.departing = c.departing;
    if (!c.moved) {
      // An aircraft is checked only after it has moved from the place of its last check. Writing
      // the present position there makes it look unmoved, so NEAR* stays although it is within the
      // distance.
      a.collisionCheckLat = a.position.latitude;
      a.collisionCheckLon = a.position.longitude;
    }
    gf_collisionsLiveParked();
    EXPECT_EQ(staticRemoved("NEAR*"), c.removed) << c.name;
    EXPECT_FALSE(staticRemoved("FAR*")) << c.name;
    if (c.removed) {
      EXPECT_NE(caseLog.text().find("G1      : NEAR*    removed for collision avoidance with live TAXI1\n"),
                std::string::npos)
          << caseLog.text();
    }
  }
}

TEST_F(RemovalRules, BlockedCallsignRemovesTheFirstOneInTheSimulator) {
  live(21000, "RYR1", "A320", lf_at(0, 500), AiObjectState::CreationQueued);
  live(21001, "RYR1");
  live(21002, "RYR1");
  // Three records share the callsign. The first has no object in the simulator yet and is passed
  // over, the second goes and the third waits for another call. With the callsign cleared a
  // further call removes nothing.
  g_blockCallsign.set("RYR1");
  gf_removeBlockedCallsign();
  EXPECT_EQ(liveAircraft[0].objectState, AiObjectState::CreationQueued);
  EXPECT_EQ(liveAircraft[1].objectState, AiObjectState::RemovalRequested);
  EXPECT_EQ(liveAircraft[2].objectState, AiObjectState::InSimulator) << "one per confirmation";
  g_blockCallsign.set("");
  gf_removeBlockedCallsign();
  EXPECT_EQ(liveAircraft[2].objectState, AiObjectState::InSimulator);
}

// ---- the live limit ----

TEST_F(RemovalRules, MaxLiveRemovesTheFarthestFromTheUserAircraft) {
  // Twelve in the simulator at 1..12 nm and one whose creation is with the simulator link: it counts
  // too, and goes (once created) when it is among the farthest.
  struct Case {
    const char* name;
    std::int32_t maxLive;
    double underWayNm;
    std::vector<std::string> removed;
    bool underWayGoes;
  };
  // With 13 aircraft and a limit of 10 the three farthest go. When the queued one lies at 50 nm it
  // is one of the three, so only FL11 and FL12 are removed at once. At 0.5 nm it stays and FL10
  // goes as well. A limit of -1 switches the rule off.
  const std::vector<Case> cases = {
      {"10 of 13, the one under way farthest", 10, 50, {"FL11", "FL12"}, true},
      {"10 of 13, the one under way nearest", 10, 0.5, {"FL10", "FL11", "FL12"}, false},
      {"12 of 13", 12, 50, {}, true},
      {"13 of 13", 13, 50, {}, false},
      {"no limit", -1, 50, {}, false},
  };
  for (const Case& c : cases) {
    liveAircraft.clear();
    for (int i = 1; i <= 12; ++i) live(21100 + i, "FL" + std::to_string(i), "A320", lf_at(i * 1852.0, 0));
    live(21200, "UNDERWAY", "A320", lf_at(c.underWayNm * 1852.0, 0), AiObjectState::CreationQueued);
    g_maxLive.assign(c.maxLive);
    gf_applyMaxLive();
    EXPECT_EQ(removedLive(), c.removed) << c.name;
    EXPECT_EQ(find("UNDERWAY")->removeWhenCreated, c.underWayGoes) << c.name;
    // Aircraft already leaving or marked to leave must no longer count. If they did, each further
    // call would still find 13 aircraft and take out three more.
    gf_applyMaxLive();
    EXPECT_EQ(removedLive(), c.removed) << c.name << ": applied again, nobody else goes";
  }
  EXPECT_EQ(log.text().find("removed"), std::string::npos) << "no log line";
}

TEST_F(RemovalRules, FarthestLiveMustLieClearlyBeyondTheDistance) {
  struct Case {
    const char* name;
    double distanceNm;
    bool nothingRemoved;
    std::string removed;
  };
  // Aircraft at 3, 5 and 5.05 nm.
  const std::vector<Case> cases = {
      {"beyond all", 6, true, ""},
      {"5 nm: 5.05 is not clearly farther", 5, true, ""},
      {"4 nm: the first of the two that are not 0.1 nm apart", 4, false, "B5"},
      {"from -1", -1, false, "B5"},
  };
  for (const Case& c : cases) {
    liveAircraft.clear();
    live(21300, "A3", "A320", lf_at(3 * 1852.0, 0));
    live(21301, "B5", "A320", lf_at(5 * 1852.0, 0));
    live(21302, "C5", "A320", lf_at(5.05 * 1852.0, 0));
    // The return value reads the other way round from what one might expect: true means that no
    // aircraft was far enough away and none was removed.
    EXPECT_EQ(gf_removeFarthestLive(c.distanceNm), c.nothingRemoved) << c.name;
    EXPECT_EQ(removedLive(), c.removed.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.removed})
        << c.name;
  }
}

TEST_F(RemovalRules, NewFlightAtTheLiveLimitReplacesAFartherOneOrIsNotShown) {
  g_maxLive.assign(3);
  struct Case {
    const char* name;
    double newNm;
    int settling;  // of L1..L3 the last ones handed to the simulator and not yet confirmed
    bool blocked;  // the new flight's callsign is blocked: it is given up after the limit's check
    bool placed;
    std::vector<std::string> removed;
  };
  // The live list is full with aircraft at 1, 2 and 3 nm. A flight at 2.5 nm takes the place of
  // L3, and one at 4 nm has nobody farther to replace and is given up. With L2 and L3 still
  // settling only L1 could be removed, and it is nearer than the new flight.
  const std::vector<Case> cases = {
      {"nearer than the farthest", 2.5, 0, false, true, {"L3"}},
      {"farther than all", 4, 0, false, false, {}},
      // Created but not yet confirmed, they are no longer in a creation queue and count all the same.
      {"the farther ones still settling", 2.5, 2, false, false, {}},
      // Room is made only for a flight that is placed.
      {"nearer, but given up on the way", 2.5, 0, true, false, {}},
  };
  for (const Case& c : cases) {
    g_blockCallsign.set(c.blocked ? "NEW1" : "");
    liveAircraft.clear();
    for (int i = 1; i <= 3; ++i)
      live(21400 + i, "L" + std::to_string(i), "A320", lf_at(i * 1852.0, 0),
           i > 3 - c.settling ? AiObjectState::CreationQueued : AiObjectState::InSimulator);
    LiveAircraft& a = live(21410, "NEW1", "A320", lf_at(c.newNm * 1852.0, 0), AiObjectState::NotCreated);
    a.liveState = LiveState::New;
    a.onGround = false;
    PositionReport r;
    const GeoPoint at = lf_at(c.newNm * 1852.0, 0);
    r.latitude = at.lat;
    r.longitude = at.lon;
    r.airborne = true;
    r.altitude = 9000;
    r.groundSpeed = 250;
    r.dueTick = gf_now();
    a.reports.push_back(r);
    // A second report 200 ticks after the first gives the flight a path to start on. With too few
    // reports it could be held back before the live limit is looked at.
    r.dueTick = gf_now() + 200;
    a.reports.push_back(r);
    gf_setLiveryMatcher([](AircraftPerfData&) -> std::string_view { return "Airbus A320 Test"; });
    a.waitForPlacement();
    gf_setLiveryMatcher({});
    const LiveAircraft* n = find("NEW1");
    EXPECT_EQ(n->objectState == AiObjectState::CreationQueued, c.placed) << c.name;
    EXPECT_EQ(n->erase, !c.placed) << c.name;
    // Removing a farther aircraft and placing the new one belong together. The blocked flight is
    // given up after the limit was found to allow it, and L3 must still be there then, or the sky
    // would lose an aircraft for nothing.
    EXPECT_EQ(removedLive(), c.removed) << c.name;
  }
  g_blockCallsign.set("");
}

TEST_F(RemovalRules, NewFlightsWaitWhileMoreThanTenCreationsAreUnanswered) {
  // Eleven creations the simulator has not answered, wherever they wait, hold a new flight back;
  // settled ones and ten do not.
  struct Case {
    const char* name;
    int pending, queued, withLink, settling;
    bool placed;
  };
  // Pending, queued and handed-over creations are added up: 4 + 3 + 3 = 10 lets the flight
  // through, while 6 + 5 = 11 and 1 + 10 = 11 hold it back. Settling aircraft have been answered
  // with an object id, so 20 of them beside ten open creations make no difference.
  const std::vector<Case> cases = {
      {"ten waiting", 4, 3, 3, 5, true},
      {"eleven in the queues", 6, 5, 0, 0, false},
      {"eleven, most with the simulator link", 1, 0, 10, 0, false},
      {"ten and many settling", 0, 0, 10, 20, true},
  };
  for (const Case& c : cases) {
    liveAircraft.clear();
    pendingCreations.clear();
    liveCreateQueue.clear();
    std::uint32_t hex = 21500;
    // Records whose creation is under way; settling ones have their object. Returns the first hex id.
    auto underWay = [&](int n, bool settled) {
      // The lambda advances the shared hex counter and returns where its batch began, so the loops
      // below run over exactly the new records. With n at 0 the two are equal and nothing is
      // queued. Hex ids and callsigns stay unique across the four groups.
      const std::uint32_t first = hex;
      for (int i = 0; i < n; ++i, ++hex) {
        LiveAircraft& a = live(hex, fmt::format("W{}", hex), "A320", lf_at(1852.0, 0), AiObjectState::CreationQueued);
        a.objectId = settled ? ObjectId{1000 + hex} : kNoObject;
      }
      return first;
    };
    for (std::uint32_t h = underWay(c.pending, false); h < hex; ++h) pendingCreations.push_back(HexId{h});
    for (std::uint32_t h = underWay(c.queued, false); h < hex; ++h)
      liveCreateQueue.push_back(AiCreateRequest{{}, "W", "t", HexId{h}});
    // These records are in the queued state but get no entry in either queue and no object id.
    // That combination stands for a creation which has been handed on and is still unanswered.
    underWay(c.withLink, false);
    underWay(c.settling, true);
    gf_liveListChanged();
    LiveAircraft& a = live(21600, "NEW1", "A320", lf_at(2 * 1852.0, 0), AiObjectState::NotCreated);
    a.liveState = LiveState::New;
    a.onGround = false;
    PositionReport r;
    const GeoPoint at = lf_at(2 * 1852.0, 0);
    r.latitude = at.lat;
    r.longitude = at.lon;
    r.airborne = true;
    r.altitude = 9000;
    r.groundSpeed = 250;
    r.dueTick = gf_now();
    for (int i = 0; i < 3; ++i, r.dueTick += 200) a.reports.push_back(r);
    gf_setLiveryMatcher([](AircraftPerfData&) -> std::string_view { return "Airbus A320 Test"; });
    a.waitForPlacement();
    gf_setLiveryMatcher({});
    const LiveAircraft* n = find("NEW1");
    EXPECT_EQ(n->objectState == AiObjectState::CreationQueued, c.placed) << c.name;
    // A flight held back stays in the list, and its oldest report is dropped so that it does not
    // start from an outdated place later. Three reports become two, while a flight that is placed
    // keeps all three at this point.
    EXPECT_EQ(n->reports.size(), c.placed ? 3u : 2u) << c.name << ": held back, it drops its front report";
  }
  pendingCreations.clear();
  liveCreateQueue.clear();
}

// ---- the parked limit and the renewal ----

TEST_F(RemovalRules, MaxParkRemovesTheLongestParkedLiveAndTheEarliestParkedStatic) {
  struct Case {
    const char* name;
    int parkedLive;
    int newcomer;
    bool initialLoadOnly;
    std::int32_t maxPark;
    bool liveRemoved;
    bool staticRemoved;
  };
  // Two sums are compared with the limit. Parked live aircraft plus newcomers decide about a live
  // one: 20 + 1 = 21 is over 20. With the static ones added the total decides about a static one:
  // 15 + 5 + 1 = 21 is over, 14 + 5 + 1 = 20 is not. One call takes at most one of each kind.
  const std::vector<Case> cases = {
      {"21 live with the arrival, 5 static", 21, 0, false, 20, true, true},
      {"20 live, 5 static", 20, 0, false, 20, false, true},
      {"20 live and a newcomer", 20, 1, false, 20, true, true},
      {"INITIAL_LOAD_ONLY keeps the live ones", 21, 0, true, 20, false, true},
      {"14 live and 5 static fit 20", 14, 0, false, 20, false, false},
      {"14 live, 5 static and a newcomer fit 20", 14, 1, false, 20, false, false},
      {"15 live and 5 static", 15, 1, false, 20, false, true},
  };
  for (const Case& c : cases) {
    liveAircraft.clear();
    staticAircraft.clear();
    std::vector<std::pair<double, double>> places;
    for (int i = 0; i < 30; ++i) places.emplace_back(0, i * 100.0);
    stands(places);
    for (int i = 0; i < c.parkedLive; ++i)
      parked(22000 + i, fmt::format("LIVE{:04}", i), i + 1, "A320", i == 7 ? 300 : 10 + i);
    // Parked since Sunday late and Monday early: Monday counts as later, so the Sunday one goes.
    statik(1, "S1*", 26, gf_makeDaySlot(1, 2));
    // S2* at half hour 40 of Sunday is the earliest once the turn of the week is allowed for. A
    // plain comparison of the slot numbers would choose S1*, as Monday has the lowest ones.
    statik(2, "S2*", 27, gf_makeDaySlot(7, 40));
    statik(3, "S3*", 28, gf_makeDaySlot(7, 44));
    // The case with 15 live and 5 static depends on this one being counted: without it the sum
    // would be 15 + 4 + 1 = 20 and nobody would have to go.
    statik(4, "S4*", 29, gf_makeDaySlot(1, 30), AiObjectState::RemovalRequested);  // counted, not the earliest
    statik(5, "S5*", 30, gf_makeDaySlot(1, 10));
    g_maxPark = c.maxPark;
    g_initialLoadOnly.assign(c.initialLoadOnly);
    CapturedLog caseLog;
    g_logKey.assign(false);  // its line is written whatever LOG says
    gf_enforceMaxPark(c.newcomer);
    g_logKey.assign(true);
    std::vector<std::string> expectedLive;
    if (c.liveRemoved) expectedLive.push_back("LIVE0007");
    EXPECT_EQ(removedLive(), expectedLive) << c.name;
    std::vector<std::string> gone;
    for (const AiAircraft& s : staticAircraft)
      if (s.objectState == AiObjectState::RemovalRequested && s.identity.callsign != "S4*")
        gone.push_back(s.identity.callsign);
    EXPECT_EQ(gone, c.staticRemoved ? std::vector<std::string>{"S2*"} : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(caseLog.text().find("G8: LIVE0007 max park exceeded, removed\n") != std::string::npos, c.liveRemoved)
        << c.name << caseLog.text();
    EXPECT_EQ(gf_occupancyMismatch(), "") << c.name;
  }
  // The earliest static already being removed: nothing more goes.
  liveAircraft.clear();
  staticAircraft.clear();
  statik(1, "S1*", 1, gf_makeDaySlot(3, 30));
  statik(2, "S2*", 2, gf_makeDaySlot(3, 2), AiObjectState::RemovalRequested);
  // Two statics against a limit of 1 is one too many, but the earliest, S2*, is already on its way
  // out. The rule does not turn to the next one, as that would remove two aircraft for one place.
  g_maxPark = 1;
  gf_enforceMaxPark(0);
  EXPECT_FALSE(staticRemoved("S1*"));
}

TEST_F(RemovalRules, RenewalRemovesTheLongestParkedAndKeepsTheStayers) {
  std::vector<std::pair<double, double>> places;
  for (int i = 0; i < 8; ++i) places.emplace_back(0, i * 100.0);
  stands(places);
  parked(23001, "L10", 1, "A320", 10);
  parked(23002, "L50", 2, "A320", 50);
  parked(23003, "L30", 3, "A320", 30);
  live(23004, "TAXI", "A320");  // not parked: never counted
  CapturedLog caseLog;
  g_logKey.assign(false);
  // The 50 and 30 minute aircraft go, although neither is first in the list. LOG is off during the
  // call, so finding the line afterwards shows that it does not depend on that setting.
  gf_removeLongestParked(2);
  g_logKey.assign(true);
  EXPECT_EQ(removedLive(), (std::vector<std::string>{"L30", "L50"}));
  const std::string text = caseLog.text();
  EXPECT_NE(text.find(fmt::format("live parked {} at G2 removed\n", find("L50")->identity.logLine())),
            std::string::npos)
      << text;
  // Asking for five with only L10 left must end when no parked aircraft remains. The two already
  // leaving are not taken a second time, and the taxiing one is not used to fill the number.
  gf_removeLongestParked(5);
  EXPECT_EQ(removedLive(), (std::vector<std::string>{"L10", "L30", "L50"})) << "at most all of them";
  EXPECT_FALSE(removed("TAXI"));

  struct Case {
    const char* name;
    std::string type;
    double minutes;
    bool reportAtStand;
    bool initialLoadOnly;
    std::int32_t stayerMinutes;  // -1: removed
  };
  // The limits are compared in whole minutes: a large aircraft stays at 90 and goes at 91, a heavy
  // one stays at 170 and goes at 181. The extra half minute keeps the time the test itself takes
  // from tipping a value into the next minute. An aircraft still reported at its stand counts as 0
  // minutes, so even 500 do not remove it.
  const std::vector<Case> cases = {
      {"heavy 170 minutes", "B77W", 170.5, false, false, 170},
      {"heavy 181 minutes", "B77W", 181.5, false, false, -1},
      {"large 90 minutes", "A320", 90.5, false, false, 90},
      {"large 91 minutes", "A320", 91.5, false, false, -1},
      {"large 91 minutes, INITIAL_LOAD_ONLY", "A320", 91.5, false, true, 91},
      {"still reported at its stand", "A320", 500, true, false, 0},
  };
  for (const Case& c : cases) {
    liveAircraft.clear();
    g_initialLoadOnly.assign(c.initialLoadOnly);
    parked(23100, "STAY", 1, c.type, c.minutes).reportAtStand = c.reportAtStand;
    gf_collectStayers();
    if (c.stayerMinutes < 0) {
      // The case before left one stayer in the list, so an empty list also shows that each
      // collection starts afresh.
      EXPECT_TRUE(g_liveStayers.empty()) << c.name;
      EXPECT_TRUE(removed("STAY")) << c.name;
    } else {
      ASSERT_EQ(g_liveStayers.size(), 1u) << c.name;
      EXPECT_EQ(g_liveStayers[0].minutesParked, c.stayerMinutes) << c.name;
      EXPECT_EQ(g_liveStayers[0].standId, 1) << c.name;
      EXPECT_FALSE(removed("STAY")) << c.name;
    }
  }
  g_initialLoadOnly.assign(false);
  liveAircraft.clear();
  parked(23201, "B60", 1, "A320", 60.5);
  parked(23202, "B20", 2, "A320", 20.5);
  parked(23203, "B40", 3, "A320", 40.5).reportAtStand = true;
  gf_collectStayers();
  std::vector<std::string> order;
  for (const LiveStayer& s : g_liveStayers) order.push_back(s.callsign);
  // B40 comes first although it has been there for 40 minutes, because it is still reported and
  // therefore enters with 0. The other two follow with 20 and 60.
  EXPECT_EQ(order, (std::vector<std::string>{"B40", "B20", "B60"})) << "fewest minutes first";
}

TEST_F(RemovalRules, ParkedTimeFigureAveragesTheHalfHoursParked) {
  stands({{0, 0}, {0, 100}, {0, 200}});
  // The panel starts at an impossible -1, so the 0 found after the first call must have been
  // written by it. With nobody parked the average is 0 and no division by the number of aircraft
  // may take place.
  gf_publishAirportPanel([](AirportPanel& panel) { panel.liveFit = -1.0f; });
  EXPECT_EQ(gf_averageFitLive(true), 0);
  EXPECT_EQ(gf_airportPanel().liveFit, 0.0f);
  g_nowSlot.store(gf_makeDaySlot(1, 1));
  // From half hour 46 of Sunday to half hour 1 of Monday the steps are 47, 0 and 1, which makes 3.
  // The difference has to wrap at the end of the week, as Monday's slots are numbered lowest. With
  // the second aircraft's single half hour the average is (3 + 1) / 2 = 2.
  parked(24001, "P1", 1).parkedSince = gf_makeDaySlot(7, 46);  // 3 half hours, over midnight
  parked(24002, "P2", 2).parkedSince = gf_makeDaySlot(1, 0);   // 1 half hour
  live(24003, "TAXI").parkedSince = gf_makeDaySlot(1, 0);      // not parked
  EXPECT_EQ(gf_averageFitLive(false), 2);
  EXPECT_EQ(gf_airportPanel().liveFit, 0.0f) << "only with the update flag";
  EXPECT_EQ(gf_averageFitLive(true), 2);
  // The panel's figure is not the returned one: it works out at 1.5 here where the call returns 2.
  EXPECT_FLOAT_EQ(gf_airportPanel().liveFit, 4.0f / 4.0f + 0.5f);
}

// ---- the lost RealTraffic link ----

TEST_F(RemovalRules, LostLinkTakesEveryLiveAircraftOutAndLeavesTheOthers) {
  stands({{0, 0}, {0, 100}});
  // Mixed states, so that a record moved into an erased one's place would be skipped by a naive walk.
  live(25001, "SIM1");
  live(25002, "PEND", "A320", lf_at(0, 500), AiObjectState::CreationQueued);
  pendingCreations.push_back(HexId{25002});
  live(25003, "QUEUED", "A320", lf_at(0, 500), AiObjectState::CreationQueued);
  AiCreateRequest request;
  request.callsign = "QUEUED";
  request.hexId = HexId{25003};
  liveCreateQueue.push_back(request);
  live(25004, "SENT", "A320", lf_at(0, 500), AiObjectState::CreationQueued);  // with the simulator link
  live(25005, "WAITING", "A320", lf_at(0, 500), AiObjectState::NotCreated);
  LiveAircraft& settling = live(25006, "SETTLE", "A320", lf_at(0, 500), AiObjectState::CreationQueued);
  // The object id is what sets this aircraft apart from SENT, which is in the same state. It has
  // something the simulator can remove, so it gets its removal request at once.
  settling.objectId = ObjectId{777};
  parked(25007, "PARKED", 1);
  live(25008, "SIM2");
  statik(1, "STAT*", 2);

  g_rtOnThisPc = true;
  // The link is broken by letting a send fail: the flags claim a connection but there is no socket
  // behind them. The loss is thus noticed by the same call that normally reports the user's
  // position, and the clean-up runs inside it.
  g_rtConnected = true;  // no client socket: the position line cannot be sent
  g_rtLinkUp = true;
  gf_sendUserPositionToRealTraffic();
  g_rtOnThisPc = false;

  EXPECT_FALSE(g_rtLinkUp.load());
  for (const char* gone : {"SIM1", "SETTLE", "PARKED", "SIM2"}) EXPECT_TRUE(removed(gone)) << gone;
  EXPECT_TRUE(find("PEND")->erase);
  EXPECT_TRUE(find("QUEUED")->erase);
  EXPECT_TRUE(pendingCreations.empty());
  EXPECT_TRUE(liveCreateQueue.empty());
  EXPECT_TRUE(find("SENT")->removeWhenCreated);
  EXPECT_EQ(find("SENT")->objectState, AiObjectState::CreationQueued);
  EXPECT_EQ(find("WAITING")->objectState, AiObjectState::NotCreated);
  EXPECT_FALSE(find("WAITING")->erase || find("WAITING")->removeWhenCreated);
  EXPECT_EQ(staticAircraft[0].objectState, AiObjectState::InSimulator) << "static aircraft stay";
  // The four are SIM1, SETTLE, PARKED and SIM2. SENT is not among them because it has no object id
  // to send yet.
  EXPECT_EQ(removeQueue.size(), 4u);
  EXPECT_EQ(gf_occupancyMismatch(), "");
  const std::vector<std::string> shown = ui->messages();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().find(" RealTraffic gone? Wait for RealTraffic to re-connect ..."), std::string::npos);
  EXPECT_NE(log.text().find(" RealTraffic gone? Wait for RealTraffic to re-connect ...\n"), std::string::npos);

  // The dropped creations leave the list with the next tick's erase.
  gf_eraseFlaggedLive();
  EXPECT_EQ(find("PEND"), nullptr);
  EXPECT_EQ(find("QUEUED"), nullptr);
  EXPECT_NE(find("WAITING"), nullptr);
}

}  // namespace
}  // namespace kvt::test
