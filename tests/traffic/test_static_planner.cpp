// The static parking on a six-stand fixture airport with learned options: the stand search at one
// half hour (week wrap, WEEK, helipads, live and ghost callsigns, a registration seen at two
// stands, the stays flag), the wanted count, how far back the search reaches, the soft pass, the
// naming and numbering of static aircraft, their placement, the renewal's judgement, the removal of
// all statics and the teardown of the park airport.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/status_snapshot.h"
#include "airports/engine_hooks.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/day_slot.h"
#include "core/parameter.h"
#include "core/settings_keys.h"
#include "core/message_line.h"
#include "core/ui_seam.h"
#include "refdata/dbase.h"
#include "tests/support/captured_log.h"
#include "tests/support/engine_reset.h"
#include "tests/support/recording_ui.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/stand_options.h"
#include "traffic/static_parking.h"
#include "tests/support/typed_ids.h"

namespace kvt {
namespace {

// Follows static aircraft from the learned options of the stands to their removal. Searches turn
// options into found positions, lf_calculatePlan turns those into plannedStatics, and
// gf_placeNextStatic takes one entry at a time from the back and makes a record and a creation
// request of it. lf_adjustParking later judges the existing records against the options and fills
// the lists of stayers, removals and new plan entries. All of this passes through engine globals,
// so the fixture clears them around each test. Tests that call a search directly begin a planning
// cycle first, because options excluded by one search stay excluded until the next cycle.
constexpr double kLatPerMetre = 1.0 / 111194.9;
constexpr double kBaseLat = 47.0;
constexpr double kBaseLon = 8.0;
// Half wingspans are kept in nautical miles like the stand radii, hence the division of metres by
// 1852. An A320 at 17.9 m is within the 25 m radius of the fixture's gates, a B77W at 32.2 m is
// not.
constexpr double kLargeHalfSpanNm = 17.9 / 1852.0;
constexpr double kHeavyHalfSpanNm = 32.2 / 1852.0;
// Wednesday, 10:00 to 10:30.
constexpr DaySlot kNow = gf_makeDaySlot(3, 20);

// The fixture's stands, by index: G1 and G2 are 40 m apart and overlap.
enum Stand : std::size_t { G1, G2, G3, R1, C1, H1 };

// Filled by brace lists, so the field order is part of how the cases read. The slots are half hour
// numbers, which add() turns into bits: {19, 21} sets bits 19 and 21 and leaves 20 clear. soft
// stands last so that cases of real uses can leave it out.
struct Opt {
  Stand stand;
  std::string airline, type, registration, callsign, callsign2;
  std::int32_t day;
  std::vector<int> slots;
  bool soft = false;
};

class StaticParking : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_resetAllParametersToDefaults();
    // Comes after the reset to defaults, which would overwrite it. With RANDOM off the found
    // stands come in a fixed order, and several tests compare that order exactly.
    g_randomKey.assign(false);
    gf_setUiSink(ui);
    gf_resetMessageLine();  // empty, as a new process finds it (a test before may have left an error)
    for (const char* t : {"A320", "B738"}) {
      g_validModels.insert(t);
      g_largeModels.insert(t);
      g_halfWingspans[t] = kLargeHalfSpanNm;
    }
    g_validModels.insert("B77W");
    g_heavyModels.insert("B77W");
    g_halfWingspans["B77W"] = kHeavyHalfSpanNm;
    clearEngine();
    g_nowSlot.store(kNow);
    std::vector<ParkPosition> stands;
    // With a radius of 25 m each, G1 and G2 need 50 m but lie 40 m apart. The others are 80 m from
    // their neighbours and touch nobody, so a case can use them without side effects.
    const double north[] = {0, 40, 120, 200, 280, 360};
    const char* names[] = {"G1", "G2", "G3", "R1", "C1", "H1"};
    for (std::size_t i = 0; i < 6; ++i) {
      ParkPosition p;
      p.name = names[i];
      p.lat = kBaseLat + north[i] * kLatPerMetre;
      p.lon = kBaseLon;
      p.heading = 1.0;
      p.radius = (i == H1 ? 10.0 : 25.0) * kNmPerMetre;
      stands.push_back(std::move(p));
    }
    stands[R1].ramp = true;
    stands[C1].cargo = true;
    stands[H1].heli = true;
    // The ids are not set above; after this call a stand's id is its index plus 1. namesOf(),
    // plannedStands(), addStatic() and addLive() rely on that.
    test::gf_standsAsLoaded(std::move(stands));
  }
  // The livery matcher and the parking hooks are process-wide and set by single tests. Left in
  // place, they would run in tests that come later.
  void TearDown() override {
    clearEngine();
    test::gf_clearStands();
    gf_setUiSink(nullptr);
    gf_setLiveryMatcher({});
    gf_setParkingHooks({});
    g_dbaseTables = DbaseTables{};
    g_reservedStand.assign("");
  }
  static void clearEngine() { test::gf_clearEngineLists(); }
  static void add(const Opt& o) {
    StandOption option;
    option.airline = o.airline;
    option.type = o.type;
    option.registration = o.registration;
    option.callsign = o.callsign;
    option.callsign2 = o.callsign2;
    option.day = o.day;
    option.soft = o.soft;
    option.learned = true;
    for (int s : o.slots) option.slots |= HalfHourSet{1} << s;
    StandOptions& list = g_parkPositions[o.stand].options;
    // Counted per stand from 1, before the insertion. The search test reads it back to see that
    // excluding an option does not alter the learned data.
    option.ordinal = static_cast<std::int32_t>(list.size() + 1);
    list.push_back(std::move(option));
  }
  // Keeps the order of the search, so comparing the result with a list also checks which stand was
  // found first.
  static std::vector<std::string> namesOf(const std::vector<FoundPosition>& found) {
    std::vector<std::string> out;
    for (const FoundPosition& f : found) out.push_back(g_parkPositions[static_cast<std::size_t>(f.standId - 1)].name);
    return out;
  }
  static std::vector<std::string> plannedStands() {
    std::vector<std::string> out;
    for (const PlannedStatic& p : plannedStatics)
      out.push_back(g_parkPositions[static_cast<std::size_t>(p.standId - 1)].name);
    return out;
  }
  // A static aircraft in the simulator at the stand, parked since the slot.
  static AiAircraft& addStatic(Stand stand, const std::string& name, const std::string& callsign,
                               const std::string& callsign2, DaySlot parked, const std::string& type = "A320",
                               std::uint32_t hexId = 0) {
    AiAircraft a;
    a.identity.airline = "SWR";
    a.identity.type = type;
    // A static carries its shown name, with the star, as callsign. The callsigns of the flight
    // move one field on, to callsign2 and callsign3, and the renewal tests depend on this layout.
    a.identity.callsign = name;
    a.identity.callsign2 = callsign;
    a.identity.callsign3 = callsign2;
    a.standId = static_cast<std::int32_t>(stand) + 1;
    a.standLatitude = g_parkPositions[stand].lat;
    a.standLongitude = g_parkPositions[stand].lon;
    a.parkedSince = parked;
    a.objectState = AiObjectState::InSimulator;
    // Without an id of its own the record gets the list size plus 1, so the third static becomes
    // 3. Passing 0 explicitly has the same effect as leaving the argument out.
    a.hexId = HexId{hexId != 0 ? hexId : static_cast<std::uint32_t>(staticAircraft.size() + 1)};
    a.objectId = ObjectId{100 + gf_idValue(a.hexId)};
    staticAircraft.push_back(std::move(a));
    // Use the reference before the next insertion, since a growing list may move its records. The
    // callers change the state or the object id at once for this reason.
    return staticAircraft.back();
  }
  static LiveAircraft& addLive(LiveState state, Stand stand, const std::string& callsign, std::uint32_t hexId) {
    LiveAircraft a;
    a.identity.callsign = callsign;
    a.identity.airline = "EZY";
    a.identity.type = "A320";
    a.liveState = state;
    a.standId = static_cast<std::int32_t>(stand) + 1;
    a.objectState = AiObjectState::InSimulator;
    a.hexId = HexId{hexId};
    // An object id of its own, apart from the static aircraft's.
    a.objectId = ObjectId{static_cast<std::uint32_t>(1000 + liveAircraft.size())};
    liveAircraft.push_back(std::move(a));
    gf_liveListChanged();
    return liveAircraft.back();
  }

  std::shared_ptr<test::RecordingUi> ui = std::make_shared<test::RecordingUi>();
};

TEST_F(StaticParking, SearchFillsFreeStandsWithTheOptionsOfTheSearchedHalfHour) {
  struct Case {
    const char* what;
    std::vector<Opt> options;
    DaySlot now;
    std::int32_t offset;
    bool week, helicopters;
    std::vector<std::string> live;
    std::string reserved;
    std::vector<std::string> found;
  };
  // In the first case slot 1 less 3 is -2, which becomes slot 48 - 2 = 46 of the day before, and
  // the day before Monday is 7. The option at R1 has the same slot but weekday 1, so a search that
  // wrapped the slot and kept the day would find R1 instead of G3.
  const Case cases[] = {
      {"offset 3 at Monday slot 1 searches Sunday slot 46",
       {{G3, "SWR", "A320", "HBJXA", "SWR12", "", 7, {46}}, {R1, "SWR", "A320", "HBJXB", "SWR14", "", 1, {46}}},
       gf_makeDaySlot(1, 1),
       3,
       false,
       false,
       {},
       "",
       {"G3"}},
      {"with WEEK a Thursday option counts on Tuesday",
       {{G3, "SWR", "A320", "HBJXA", "SWR12", "", 4, {20}}},
       gf_makeDaySlot(2, 20),
       0,
       true,
       false,
       {},
       "",
       {"G3"}},
      {"without WEEK it does not",
       {{G3, "SWR", "A320", "HBJXA", "SWR12", "", 4, {20}}},
       gf_makeDaySlot(2, 20),
       0,
       false,
       false,
       {},
       "",
       {}},
      {"a helipad stays empty while HELICOPTERS is off",
       {{H1, "REG", "EC35", "HBZXA", "REG1", "", 3, {20}}},
       kNow,
       0,
       false,
       false,
       {},
       "",
       {}},
      {"a helipad takes its option with HELICOPTERS on",
       {{H1, "REG", "EC35", "HBZXA", "REG1", "", 3, {20}}},
       kNow,
       0,
       false,
       true,
       {},
       "",
       {"H1"}},
      {"a flight live as a ghost is left out",
       {{G3, "SWR", "A320", "HBJXA", "SWR12", "", 3, {20}}},
       kNow,
       0,
       false,
       false,
       {"SWR12_"},
       "",
       {}},
      {"a flight live under its second callsign is left out",
       {{G3, "SWR", "A320", "HBJXA", "SWR12", "SWR13", 3, {20}}},
       kNow,
       0,
       false,
       false,
       {"SWR13"},
       "",
       {}},
      {"a taken stand blocks the stand it overlaps",
       {{G1, "SWR", "A320", "HBJXA", "SWR12", "", 3, {20}}, {G2, "SWR", "A320", "HBJXB", "SWR14", "", 3, {20}}},
       kNow,
       0,
       false,
       false,
       {},
       "",
       {"G1"}},
      {"the reserved stand stays free",
       {{G3, "SWR", "A320", "HBJXA", "SWR12", "", 3, {20}}},
       kNow,
       0,
       false,
       false,
       {},
       "G3",
       {}},
      {"an option of another half hour is no match",
       {{G3, "SWR", "A320", "HBJXA", "SWR12", "", 3, {19, 21}}},
       kNow,
       0,
       false,
       false,
       {},
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (ParkPosition& p : g_parkPositions) p.options.clear();
    for (const Opt& o : c.options) add(o);
    g_week.assign(c.week);
    g_helicopters.assign(c.helicopters);
    g_liveCallsigns = {c.live.begin(), c.live.end()};
    gf_beginPlanningCycle();
    g_reservedStand.assign(c.reserved);
    // Carries the setting over to the stands, so it has to follow the assignment and come before
    // the search, which passes marked stands by.
    lf_markReservedStands();
    std::vector<FoundPosition> found;
    lf_searchStands(c.now, false, c.offset, found, {});
    EXPECT_EQ(namesOf(found), c.found);
    // Both cases with live callsigns have their option at G3, index 0. The second search runs with
    // the live list emptied and must still find nothing: the exclusion belongs to the planning
    // cycle, not to the list as it is at the moment.
    if (!c.live.empty()) {
      EXPECT_TRUE(gf_optionExcluded(g_parkPositions[G3], 0)) << "excluded for the rest of the cycle";
      std::vector<FoundPosition> again;
      g_liveCallsigns.clear();
      lf_searchStands(c.now, false, c.offset, again, {});
      EXPECT_TRUE(again.empty());
      EXPECT_EQ(g_parkPositions[G3].options[0].ordinal, 1) << "the learned data keeps its ordinal";
    }
  }
}

TEST_F(StaticParking, StaysFlagTellsWhetherATurnAroundStillStandsAtTheNextHalfHour) {
  struct Case {
    const char* what;
    std::vector<Opt> options;
    DaySlot now;
    bool stays;
  };
  // The search looks at slot 20, so 21 decides. {19, 20} has it clear and the turn-around leaves,
  // {20, 21} has it set and it stays. The first case has 21 clear as well but no second callsign
  // to leave under. After Wednesday 47 the question goes to another option, that of weekday 4 with
  // slot 0.
  const Case cases[] = {
      {"no second callsign always stays", {{G3, "SWR", "A320", "HBJXA", "SWR12", "", 3, {20}}}, kNow, true},
      {"a turn-around whose next half hour is clear leaves",
       {{G3, "SWR", "A320", "HBJXA", "SWR12", "SWR13", 3, {19, 20}}},
       kNow,
       false},
      {"a turn-around whose next half hour is set stays",
       {{G3, "SWR", "A320", "HBJXA", "SWR12", "SWR13", 3, {20, 21}}},
       kNow,
       true},
      {"at slot 47 the next weekday's slot 0 counts",
       {{G3, "SWR", "A320", "HBJXA", "SWR12", "SWR13", 3, {47}}, {G3, "SWR", "A320", "HBJXA", "SWR12", "", 4, {0}}},
       gf_makeDaySlot(3, 47),
       true},
      {"at slot 47 without a next-day option it leaves",
       {{G3, "SWR", "A320", "HBJXA", "SWR12", "SWR13", 3, {47}}},
       gf_makeDaySlot(3, 47),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (ParkPosition& p : g_parkPositions) p.options.clear();
    for (const Opt& o : c.options) add(o);
    gf_beginPlanningCycle();
    std::vector<FoundPosition> found;
    lf_searchStands(c.now, false, 0, found, {});
    // Must stop the case on failure, as the next line reads the first element.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].stays, c.stays);
  }
}

TEST_F(StaticParking, ARegistrationFoundAtTwoStandsIsPlacedOnceAtTheSmallerOffset) {
  // Found at offsets 0 and 2: only the nearer in time; found at the same offset: both.
  add({R1, "SWR", "A320", "HBJXA", "SWR12", "", 3, {20}});
  // Slot 18 is two half hours before now, against none for R1. The stand order alone would prefer
  // G3, so the result shows that the smaller offset wins.
  add({G3, "SWR", "A320", "HBJXA", "SWR16", "", 3, {18}});
  gf_beginPlanningCycle();
  std::vector<FoundPosition> pass, all;
  EXPECT_FALSE(lf_findPositions(kNow, false, 6, pass, all));
  EXPECT_EQ(namesOf(all), std::vector<std::string>{"R1"});
  EXPECT_TRUE(gf_optionExcluded(g_parkPositions[G3], 0));

  // Both options now match at offset 0. Neither is nearer in time, so both stay, in the order of
  // the stands.
  g_parkPositions[G3].options[0].slots = HalfHourSet{1} << 20;
  // Lifts the exclusion that the first search put on the option at G3; without it just R1 would be
  // found again.
  gf_beginPlanningCycle();
  pass.clear();
  all.clear();
  lf_findPositions(kNow, false, 6, pass, all);
  EXPECT_EQ(namesOf(all), (std::vector<std::string>{"G3", "R1"}));
}

TEST_F(StaticParking, WantedCountFollowsThePercentageTheStandsAndTheCap) {
  struct Case {
    std::size_t stands;
    std::int32_t percentage, customPercentage, customMaxPark;
    std::int32_t wanted, shownPercent;
  };
  // The count is rounded: 6 stands at 25 % give 1.5 and so 2, 3 stands at 30 % give 0.9 and so 1.
  // A custom value of -1 leaves the general setting in force, and 100 replaces the 30 %. The cap
  // comes last: 3 of 6 stands at 100 % show as 50 %, and a cap of 0 is a real limit that gives 0.
  const Case cases[] = {
      {3, 30, -1, -1, 1, 30}, {3, 60, -1, -1, 2, 60},   {1, 0, -1, -1, 1, 0}, {6, 30, -1, -1, 2, 30},
      {6, 25, -1, -1, 2, 25}, {6, 30, 100, -1, 6, 100}, {6, 30, -1, 0, 0, 0}, {6, 100, -1, 3, 3, 50},
      {0, 30, -1, -1, 1, 30}, {0, 60, -1, -1, 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stands << " stands, " << c.percentage << " %, custom " << c.customPercentage
                                    << ", cap " << c.customMaxPark);
    // Growing again after a smaller case adds default stands without name or place, which is
    // enough here because just their number counts.
    g_parkPositions.resize(c.stands);
    g_parkingPercentage.assign(c.percentage);
    g_customParkingPercentage.assign(c.customPercentage);
    g_customMaxPark.assign(c.customMaxPark);
    EXPECT_EQ(lf_wantedStatics(), c.wanted);
    EXPECT_EQ(g_maxPark, c.wanted) << "the parked-aircraft limit follows";
    EXPECT_EQ(gf_airportPanel().maxPark, c.wanted);
    EXPECT_EQ(gf_airportPanel().maxParkPercent, c.shownPercent);
  }
}

TEST_F(StaticParking, SearchReachesBackMaxFitHalfHoursAndNoFurther) {
  struct Case {
    std::int32_t optionOffset, maxFit;
    bool found;
  };
  // MAX_FIT is inclusive: an option 46 back is found with 46, one 47 back is not. The option 48
  // back has the same half hour as now but lies on Tuesday, so it must not pass for one of today.
  const Case cases[] = {{0, 0, true}, {1, 0, false}, {46, 46, true}, {47, 46, false}, {47, 47, true}, {48, 47, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "option " << c.optionOffset << " back, MAX_FIT " << c.maxFit);
    for (ParkPosition& p : g_parkPositions) p.options.clear();
    const DaySlot at = gf_slotBack(kNow, c.optionOffset);
    add({G3,
         "SWR",
         "A320",
         "HBJXA",
         "SWR12",
         "",
         static_cast<std::int32_t>(gf_weekdayOf(at)),
         {static_cast<int>(gf_slotOf(at))}});
    g_maxFit.assign(c.maxFit);
    gf_beginPlanningCycle();
    std::vector<FoundPosition> pass, all;
    lf_findPositions(kNow, false, 1, pass, all);
    // Counts both lists, so the test does not depend on which of them holds the position when the
    // search ends.
    all.insert(all.end(), pass.begin(), pass.end());
    EXPECT_EQ(all.size(), c.found ? 1u : 0u);
    // On a hit the search stops at the option's offset; without one it runs to the limit, so
    // g_realFit then equals MAX_FIT.
    EXPECT_EQ(g_realFit, c.found ? c.optionOffset : c.maxFit) << "how far the search went";
  }
}

TEST_F(StaticParking, SoftPassRunsOnlyWhenRealPositionsFallShort) {
  // Six stands at 50 %: three wanted.
  struct Case {
    const char* what;
    int realOptions;
    bool parkSoft;
    std::vector<std::string> planned;
    bool softUsed;
  };
  // The real options lie at slot 18, two half hours back, and the soft ones at 20, which fits
  // better. Even so G1 is planned just in the second case, where two real positions leave one of
  // the three wanted open and PARK_SOFT is on.
  const Case cases[] = {
      {"real positions suffice", 3, true, {"G3", "R1", "C1"}, false},
      {"one short: the soft pass fills it", 2, true, {"G3", "R1", "G1"}, true},
      {"one short without PARK_SOFT", 2, false, {"G3", "R1"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CapturedLog log;
    for (ParkPosition& p : g_parkPositions) p.options.clear();
    g_parkingPercentage.assign(50);
    g_parkSoft.assign(c.parkSoft);
    const Stand real[] = {G3, R1, C1};
    for (int i = 0; i < c.realOptions; ++i)
      add({real[i], "SWR", "A320", "HBJX" + std::to_string(i), "SWR1" + std::to_string(i), "", 3, {18}});
    // A soft use at G1 now and one of the real stands' registration again.
    add({G1, "EZY", "A320", "GEZAB", "EZY12", "", 3, {20}, true});
    // Repeats stand and registration of the first real option. The soft pass has to pass it by, or
    // G3 would be planned twice and G1 might be left out.
    add({G3, "SWR", "A320", "HBJX0", "SWR10", "", 3, {20}, true});
    lf_calculatePlan(kNow);
    std::vector<std::string> stands = plannedStands();
    std::vector<std::string> expected = c.planned;
    std::sort(stands.begin(), stands.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stands, expected);
    EXPECT_EQ(std::set<std::string>(stands.begin(), stands.end()).size(), stands.size()) << "no stand twice";
    EXPECT_EQ(g_softPositionsUsed.load(), c.softUsed);
    // A negative g_softFit means that no soft search took place, so 0 is already a valid result: a
    // soft use of the current half hour.
    EXPECT_EQ(g_softFit >= 0, c.softUsed);
    EXPECT_EQ(log.text().find("soft position") != std::string::npos, c.softUsed) << log.text();
  }
}

TEST_F(StaticParking, PlanIsPlacedBestFitFirstAndLogged) {
  test::CapturedLog log;
  g_parkingPercentage.assign(50);
  // Slots 16, 20 and 19 give the offsets 4, 0 and 1 against slot 20. They are added out of order
  // on purpose, so the plan has to sort them with the largest offset in front.
  add({G3, "SWR", "A320", "HBJXA", "SWR12", "", 3, {16}});
  add({R1, "SWR", "A320", "HBJXB", "SWR14", "", 3, {20}});
  add({C1, "SWR", "A320", "HBJXC", "SWR16", "", 3, {19}});
  lf_calculatePlan(kNow);
  ASSERT_EQ(plannedStatics.size(), 3u);
  EXPECT_EQ(plannedStatics.back().offset, 0) << "the placement takes from the back";
  EXPECT_EQ(plannedStatics.front().offset, 4);
  EXPECT_TRUE(g_parkingBusy.load()) << "the controls stay off until the plan is placed";
  const std::string text = log.text();
  EXPECT_NE(text.find("3 positions (50% vs wanted 50%, with Max fit=24 hours)"), std::string::npos) << text;
  // The logged hours include the half hour itself: slot 20 shows as (20 + 1) / 2 = 10.5, and the
  // farthest offset used, 4, as (4 + 1) / 2 = 2.5.
  EXPECT_NE(text.find("3 real positions found, Max fit=24 hours, day 3, hh:20 or 10.5 hrs fit: 2.5 hour"),
            std::string::npos)
      << text;

  for (ParkPosition& p : g_parkPositions) p.options.clear();
  // The first plan left the busy flag set. It is cleared and the countdown put at 3 so that the
  // values read at the end can come from the second plan alone.
  g_parkingBusy.store(false);
  g_renewalMinutes.store(3);
  lf_calculatePlan(kNow);
  EXPECT_TRUE(plannedStatics.empty());
  EXPECT_NE(log.text().find("no parking positions found"), std::string::npos);
  EXPECT_FALSE(g_parkingBusy.load());
  EXPECT_EQ(g_renewalMinutes.load(), 19) << "the end of the busy state starts the renewal countdown";
}

TEST_F(StaticParking, StaticNamesAndNumbers) {
  struct Case {
    const char* what;
    PlannedStatic planned;
    const char* name;
  };
  // The entries read offset, airline, type, stand id, callsign, second callsign, registration and
  // stays. The number 42 shows in the last name alone, since it is a substitute for a missing
  // callsign.
  const Case cases[] = {
      {"staying: its callsign", {0, "SWR", "A320", 3, "SWR12", "SWR13", "", true}, "SWR12*"},
      {"leaving: its second callsign", {0, "SWR", "A320", 3, "SWR12", "SWR13", "", false}, "SWR13*"},
      {"trailing underscores go", {0, "SWR", "A320", 3, "SWR12__", "", "", true}, "SWR12*"},
      {"a star is not doubled", {0, "SWR", "A320", 3, "SWR12*", "", "", true}, "SWR12*"},
      {"no callsign: airline and number", {0, "SWR", "A320", 3, "", "", "", true}, "SWR42*"},
  };
  for (const Case& c : cases) EXPECT_EQ(gf_staticName(c.planned, 42), c.name) << c.what;

  EXPECT_EQ(gf_nextStaticNumber(5), 6);
  EXPECT_EQ(gf_nextStaticNumber(9999), 0) << "the 10000th placement after 9999 is number 0";
  addStatic(G3, "A*", "", "", kNow, "A320", 0);  // hex id 1
  // addStatic() would turn an id of 0 into 1, so 0 is written afterwards. The numbers in use are
  // then 0, 1 and 3: from 9999 the count wraps to 0, passes 0 and 1 and gives 2, and from 2 it
  // passes 3 and gives 4.
  staticAircraft.back().hexId = HexId{0};
  addStatic(R1, "B*", "", "", kNow, "A320", 1);
  addStatic(C1, "C*", "", "", kNow, "A320", 3);
  EXPECT_EQ(gf_nextStaticNumber(9999), 2) << "numbers in use are passed over";
  EXPECT_EQ(gf_nextStaticNumber(2), 4);
}

TEST_F(StaticParking, PlacementCreatesTheLastPlanEntryUnlessALiveAircraftHoldsThePlace) {
  // Knows a livery for the A320 alone. The empty title for the B738 is what makes the last case
  // end without a record.
  gf_setLiveryMatcher(
      [](AircraftPerfData& a) -> std::string_view { return a.identity.type == "A320" ? "Airbus A320 Test" : ""; });
  g_logKey.assign(true);
  struct Case {
    const char* what;
    PlannedStatic planned;
    LiveState liveState;
    Stand liveStand;
    bool created;
    const char* logged;
  };
  // In the first case the live aircraft has the stand's id but is airborne, so it does not hold
  // the stand. At G1 and G2 two A320 half wingspans make 35.8 m of the 40 m between the stands,
  // yet the placement is refused, because the stands themselves overlap.
  const Case cases[] = {
      {"placed", {3, "SWR", "A320", 3, "SWR12", "", "HBJXA", true}, LiveState::Airborne, G3, true, ""},
      {"a live aircraft parks at the stand",
       {0, "SWR", "A320", 3, "SWR12", "", "HBJXA", true},
       LiveState::Parked,
       G3,
       false,
       "G3      : no static parking for SWR12, live aircraft EZY1 standing here"},
      {"a live aircraft moves onto the stand next door",
       {0, "SWR", "A320", 1, "SWR12", "", "HBJXA", true},
       LiveState::Parking,
       G2,
       false,
       "G1      : no static parking for SWR12, live aircraft EZY1 is adjacent at G2, possibly colliding"},
      {"no stand with the id",
       {0, "SWR", "A320", 9, "SWR12", "", "HBJXA", true},
       LiveState::Airborne,
       G3,
       false,
       "stand with id unknown not found"},
      {"no livery", {0, "SWR", "B738", 3, "SWR12", "", "HBJXA", true}, LiveState::Airborne, G3, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CapturedLog log;
    clearEngine();
    addLive(c.liveState, c.liveStand, "EZY1", 4000001);
    plannedStatics = {c.planned};
    gf_placeNextStatic();
    // The entry is used up also when the placement is refused; it is not tried again.
    EXPECT_TRUE(plannedStatics.empty());
    ASSERT_EQ(staticAircraft.size(), c.created ? 1u : 0u);
    EXPECT_EQ(staticCreateQueue.size(), c.created ? 1u : 0u);
    if (*c.logged != 0) {
      EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
    if (!c.created) continue;
    const AiAircraft& a = staticAircraft[0];
    EXPECT_EQ(a.identity.callsign, "SWR12*");
    EXPECT_EQ(a.identity.callsign2, "SWR12");
    EXPECT_EQ(a.identity.registration, "HBJXA");
    EXPECT_EQ(a.hexId, HexId{1});
    EXPECT_EQ(a.objectState, AiObjectState::CreationQueued);
    // The offset of 3 is taken from slot 20, so the aircraft counts as parked since 17. The
    // renewal later judges it by this time and not by when it was created.
    EXPECT_EQ(a.parkedSince, gf_makeDaySlot(3, 17)) << "now less the offset";
    EXPECT_EQ(a.standId, 3);
    const AiCreateRequest& r = staticCreateQueue.front();
    EXPECT_EQ(r.callsign, "SWR12*");
    EXPECT_EQ(r.liveryTitle, "Airbus A320 Test");
    EXPECT_EQ(r.position.onGround, 1u);
    // The stand's heading of 1.0 is in radians, while the creation request wants degrees: 180 / pi
    // = 57.29...
    EXPECT_NEAR(r.position.heading, 57.29577951308232, 1e-9);
    EXPECT_DOUBLE_EQ(r.position.latitude, g_parkPositions[G3].lat);
  }
}

TEST_F(StaticParking, RenewalKeepsReplacesAndTrimsStatics) {
  // Half of six stands makes three wanted, so nothing is trimmed and each removal below comes from
  // the judgement of that static alone.
  g_parkingPercentage.assign(50);
  // Kept: SWR12 at G3 since two half hours, its option still set now.
  add({G3, "SWR", "A320", "HBJXA", "SWR12", "", 3, {18, 19, 20, 21}});
  addStatic(G3, "SWR12*", "SWR12", "", gf_makeDaySlot(3, 18));
  // Replaced: SWR14 parked at R1 in the morning; DLH5 stands there now.
  add({R1, "SWR", "A320", "HBJXB", "SWR14", "", 3, {8, 9}});
  add({R1, "DLH", "A320", "DAIXA", "DLH5", "", 3, {20}});
  addStatic(R1, "SWR14*", "SWR14", "", gf_makeDaySlot(3, 8));
  // Gone: SWR16 at C1 whose flight is live now.
  add({C1, "SWR", "A320", "HBJXC", "SWR16", "", 3, {20}});
  addStatic(C1, "SWR16*", "SWR16", "", gf_makeDaySlot(3, 20));
  // The option of SWR16 is set for the current half hour and would keep the static. The live
  // flight overrides it and also bars the option from the new plan, so C1 stays empty.
  g_liveCallsigns = {"SWR16"};
  lf_adjustParking(kNow);
  ASSERT_EQ(g_staticStayers.size(), 1u);
  EXPECT_EQ(g_staticStayers[0].name, "SWR12*");
  std::vector<std::string> removed;
  for (const StaticRemoval& r : g_staticRemovals) removed.push_back(r.name);
  // Sorted because the order of the removals is not what this test fixes.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"SWR14*", "SWR16*"}));
  // A removal is a request: the records stay in the list with a new state, so the indexes still
  // follow the order in which the statics were added.
  EXPECT_EQ(staticAircraft[1].objectState, AiObjectState::RemovalRequested);
  EXPECT_EQ(staticAircraft[2].objectState, AiObjectState::RemovalRequested);
  EXPECT_EQ(staticAircraft[0].objectState, AiObjectState::InSimulator);
  EXPECT_EQ(removeQueue.size(), 2u);
  ASSERT_EQ(plannedStatics.size(), 1u);
  EXPECT_EQ(plannedStatics[0].callsign, "DLH5");
  EXPECT_NE(ui->messageCount("Parking adjustments: 2 to be removed, 1 to be added\n"), 0);
  EXPECT_TRUE(g_parkingBusy.load());
}

TEST_F(StaticParking, RenewalTrimsToTheWantedCountPlannedFirstThenTheEarliestParked) {
  // Both statics still fit and a third aircraft is planned; one static is wanted.
  add({G3, "SWR", "A320", "HBJXA", "SWR12", "", 3, {16, 17, 18, 19, 20}});
  add({R1, "SWR", "A320", "HBJXB", "SWR14", "", 3, {18, 19, 20}});
  add({C1, "SWR", "A320", "HBJXC", "SWR16", "", 3, {20}});
  addStatic(G3, "SWR12*", "SWR12", "", gf_makeDaySlot(3, 16));
  addStatic(R1, "SWR14*", "SWR14", "", gf_makeDaySlot(3, 18));
  // Two stayers and one planned aircraft compete for one place, so two have to go: first SWR16
  // from the plan, then SWR12, parked since 16, before SWR14, parked since 18.
  g_customMaxPark.assign(1);
  lf_adjustParking(kNow);
  EXPECT_TRUE(plannedStatics.empty()) << "the planned aircraft goes first";
  ASSERT_EQ(g_staticStayers.size(), 1u);
  EXPECT_EQ(g_staticStayers[0].name, "SWR14*") << "the latest parked stays";
  ASSERT_EQ(g_staticRemovals.size(), 1u);
  EXPECT_EQ(g_staticRemovals[0].name, "SWR12*");
  EXPECT_EQ(staticAircraft[0].objectState, AiObjectState::RemovalRequested);
}

TEST_F(StaticParking, RenewalTrimsParkedLiveAircraftBeyondTheWantedCountUnlessInitialLoadOnly) {
  struct Case {
    const char* what;
    std::int32_t maxPark;
    std::size_t parkedLive;
    bool initialLoadOnly;
    std::size_t removed;
  };
  // With no options on the stands just live aircraft are in play. Initial load only protects the
  // single one at a limit of 0, but with two parked and one wanted the surplus of 2 - 1 = 1 still
  // goes.
  const Case cases[] = {
      {"nothing wanted: the parked live aircraft goes", 0, 1, false, 1},
      {"nothing wanted, initial load only: it stays", 0, 1, true, 0},
      {"more parked live aircraft than wanted go even with initial load only", 1, 2, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearEngine();
    g_customMaxPark.assign(c.maxPark);
    g_initialLoadOnly.assign(c.initialLoadOnly);
    const Stand at[] = {G3, R1};
    for (std::size_t i = 0; i < c.parkedLive; ++i)
      addLive(LiveState::Parked, at[i], "EZY" + std::to_string(i + 1), 4000001 + static_cast<std::uint32_t>(i))
          .standTime = lf_systemTime100ns();
    lf_adjustParking(kNow);
    const auto removed =
        static_cast<std::size_t>(std::count_if(liveAircraft.begin(), liveAircraft.end(), [](const LiveAircraft& a) {
          return a.objectState == AiObjectState::RemovalRequested;
        }));
    EXPECT_EQ(removed, c.removed);
  }
  g_initialLoadOnly.assign(false);
}

TEST_F(StaticParking, RenewalReplacesADepartingTurnAroundWithItsTrueParkedTime) {
  gf_setLiveryMatcher([](AircraftPerfData&) -> std::string_view { return "Airbus A320 Test"; });
  // Arrived as SWR12 four half hours ago, leaves as SWR13 before the next half hour.
  add({G3, "SWR", "A320", "HBJXA", "SWR12", "SWR13", 3, {16, 17, 18, 19, 20}});
  const DaySlot parked = gf_makeDaySlot(3, 16);
  addStatic(G3, "SWR12*", "SWR12", "SWR13", parked);
  lf_adjustParking(kNow);
  EXPECT_TRUE(g_staticStayers.empty());
  ASSERT_EQ(g_staticRemovals.size(), 1u);
  EXPECT_EQ(g_staticRemovals[0].name, "SWR12*");
  ASSERT_EQ(plannedStatics.size(), 1u);
  EXPECT_EQ(plannedStatics[0].offset, 4) << "half hours since it parked, not its slot number";
  EXPECT_FALSE(plannedStatics[0].stays);
  gf_placeNextStatic();
  // The old record is still there, waiting for its removal. In that state it does not keep its
  // successor from the same stand.
  ASSERT_EQ(staticAircraft.size(), 2u);
  EXPECT_EQ(staticAircraft[1].identity.callsign, "SWR13*");
  // The offset of 4 carries the arrival through the exchange: 20 - 4 = 16 again. An offset of 0
  // would make the aircraft look freshly parked at the next renewal.
  EXPECT_EQ(staticAircraft[1].parkedSince, parked);
}

TEST_F(StaticParking, RenewalDuringCreationPutsNoSecondAircraftOnAStandAStaticIsComingTo) {
  // The renewal leaves statics still being created alone; their stands are planned again.
  gf_setLiveryMatcher([](AircraftPerfData&) -> std::string_view { return "Airbus A320 Test"; });
  g_logKey.assign(true);
  struct Case {
    const char* what;
    AiObjectState state;
    bool removeWhenCreated;
    std::size_t atStandAfter;
  };
  // What counts is whether the static is going to stay. One queued for creation holds the stand,
  // unless it is already marked for removal on arrival.
  const Case cases[] = {
      {"a static being created keeps its stand to itself", AiObjectState::CreationQueued, false, 1},
      {"a static being created only to be removed makes room", AiObjectState::CreationQueued, true, 2},
      {"a static being removed makes room", AiObjectState::RemovalRequested, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CapturedLog log;
    clearEngine();
    for (ParkPosition& p : g_parkPositions) p.options.clear();
    add({G3, "SWR", "A320", "HBJXA", "SWR12", "", 3, {20}});
    AiAircraft& coming = addStatic(G3, "SWR12*", "SWR12", "", kNow, "A320", 7);
    coming.objectState = c.state;
    coming.removeWhenCreated = c.removeWhenCreated;
    lf_adjustParking(kNow);
    // The plan has an entry for G3 in all three cases. It is the placement, not the planning, that
    // checks for a static on its way there.
    ASSERT_EQ(plannedStatics.size(), 1u);
    gf_placeNextStatic();
    EXPECT_EQ(staticAircraft.size(), c.atStandAfter);
    for (const AiAircraft& a : staticAircraft) EXPECT_EQ(a.standId, 3);
    if (c.atStandAfter == 1) {
      EXPECT_NE(log.text().find("G3      : no static parking for SWR12, static aircraft SWR12* standing here"),
                std::string::npos)
          << log.text();
    }
  }
}

TEST_F(StaticParking, StaticNextToAPlannedAircraftThatWouldTouchItYieldsToTheLaterOne) {
  struct Case {
    const char* what;
    DaySlot parked;
    std::int32_t plannedOffset;
    bool staticStays;
  };
  // The planned offset of 2 means slot 18. Parked at 14 is earlier, so the static goes; parked at
  // 19 is later, so it stays and the plan entry is dropped. Sunday 40 is 48 - 40 + 2 = 10 half
  // hours before Monday 2, although its slot number is the larger one.
  const Case cases[] = {
      {"static parked earlier than the planned aircraft goes", gf_makeDaySlot(3, 14), 2, false},
      {"static parked later stays and the plan entry goes", gf_makeDaySlot(3, 19), 2, true},
      {"parked Sunday counts earlier than a Monday find", gf_makeDaySlot(7, 40), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearEngine();
    // lf_findPositions leaves this value behind in a normal run. No search runs here before
    // lf_judgeStatic, so it is set by hand.
    g_realFit = 47;
    const DaySlot now = gf_weekdayOf(c.parked) == 7 ? gf_makeDaySlot(1, 2) : kNow;
    const AiAircraft& parked = addStatic(G1, "SWR12*", "SWR12", "", c.parked, "B77W");
    // A heavy at G1 and a large at G2, 40 m apart: 32.2 m + 17.9 m of half wingspans touch.
    plannedStatics = {PlannedStatic{c.plannedOffset, "EZY", "A320", 2, "EZY12", "", "GEZAB", true}};
    lf_judgeStatic(parked, now);
    EXPECT_EQ(g_staticStayers.size(), c.staticStays ? 1u : 0u);
    EXPECT_EQ(g_staticRemovals.size(), c.staticStays ? 0u : 1u);
    EXPECT_EQ(plannedStatics.size(), c.staticStays ? 0u : 1u);
  }
}

TEST_F(StaticParking, RemovingAllStaticsVisitsEveryRecordOnce) {
  // In order: in the simulator, queued with the engine, sent to the simulator, in the simulator.
  addStatic(G1, "A1*", "", "", kNow, "A320", 1);
  addStatic(G3, "B1*", "", "", kNow, "A320", 2).objectState = AiObjectState::CreationQueued;
  staticAircraft.back().objectId = kNoObject;
  addStatic(R1, "C1*", "", "", kNow, "A320", 3).objectState = AiObjectState::CreationQueued;
  staticAircraft.back().objectId = kNoObject;
  // Comes after the queued record on purpose. Erasing that one moves the last record into its
  // place, so a loop that simply steps on would miss D1.
  addStatic(C1, "D1*", "", "", kNow, "A320", 4);
  AiCreateRequest r;
  r.callsign = "B1*";
  r.hexId = HexId{2};
  // This request is what tells B1 from C1. B1 can be withdrawn together with its request; C1 has
  // none left in the queue, so it can just be marked for removal once it has been created.
  staticCreateQueue.push_back(r);
  plannedStatics = {PlannedStatic{}};
  gf_removeAllStatics();
  EXPECT_TRUE(plannedStatics.empty()) << "nothing planned comes after a flush";
  EXPECT_TRUE(staticCreateQueue.empty());
  ASSERT_EQ(staticAircraft.size(), 3u) << "the queued one went with its request";
  EXPECT_EQ(gf_findStaticByHexId(HexId{2}), nullptr);
  EXPECT_EQ(gf_findStaticByHexId(HexId{1})->objectState, AiObjectState::RemovalRequested);
  EXPECT_EQ(gf_findStaticByHexId(HexId{4})->objectState, AiObjectState::RemovalRequested)
      << "the record moved into the erased one's place is not skipped";
  EXPECT_TRUE(gf_findStaticByHexId(HexId{3})->removeWhenCreated);
  // A1 and D1, the two that are in the simulator. C1 has no object id yet, so there is nothing to
  // queue for it.
  EXPECT_EQ(removeQueue.size(), 2u);
}

TEST_F(StaticParking, ReservedStandIsFreedOfAStaticFirstThenOfAParkedLiveAircraft) {
  g_reservedStand.assign("G3");
  addLive(LiveState::Parked, G3, "EZY1", 4000001);
  addStatic(G3, "SWR12*", "SWR12", "", kNow);
  // One call asks for one removal. The first takes the static and leaves the live aircraft alone;
  // the second finds the static already on its way out and turns to the live one.
  gf_freeReservedStand();
  EXPECT_EQ(staticAircraft[0].objectState, AiObjectState::RemovalRequested);
  EXPECT_EQ(liveAircraft[0].objectState, AiObjectState::InSimulator);
  gf_freeReservedStand();
  EXPECT_EQ(liveAircraft[0].objectState, AiObjectState::RemovalRequested);
}

TEST_F(StaticParking, AverageFitCountsStaticsInTheSimulatorAndTheirHalfHoursParked) {
  addStatic(G1, "A*", "", "", gf_makeDaySlot(3, 18));
  addStatic(G3, "B*", "", "", gf_makeDaySlot(3, 20));
  // Taken back round the week, slot 22 would lie 7 * 48 - 2 = 334 half hours ago and swamp the
  // average, so a later time has to count as 0.
  addStatic(R1, "C*", "", "", gf_makeDaySlot(3, 22));  // later than now: adds nothing
  addStatic(C1, "D*", "", "", gf_makeDaySlot(3, 2)).objectState = AiObjectState::CreationQueued;
  EXPECT_EQ(gf_averageFitStatic(true), 3);
  // Three statics are in the simulator, with 2 + 0 + 0 half hours between them. Divided by 3 and
  // again by 2 that is a third of an hour, and the half hour on top gives about 0.83.
  EXPECT_FLOAT_EQ(gf_airportPanel().staticFit, 2.0f / 6.0f + 0.5f);
}

TEST_F(StaticParking, LeavingTheParkAirportTakesGroundAircraftAndStaticsButNotAirborneOnes) {
  ParkingHooks hooks;
  // gf_clearParkAirport reaches the traffic engine through this hook. The fixture does not install
  // it, so without these lines the aircraft lists would stay untouched.
  hooks.leaveEngineParking = [] { gf_leaveEngineParking(); };
  gf_setParkingHooks(std::move(hooks));
  g_parkAirport.assign("LSXX");
  g_parkingActive.store(false);
  struct Case {
    LiveState state;
    bool removed;
  };
  // An aircraft in TakeOff is still removed, one that is Airborne is not. The one in Parking also
  // stays, but since its stand disappears it has to go back to Taxi, as checked further down at
  // index 5.
  const Case cases[] = {{LiveState::PushBack, true}, {LiveState::EnginesStarting, true}, {LiveState::Taxi, true},
                        {LiveState::TakeOff, true},  {LiveState::Airborne, false},       {LiveState::Parking, false},
                        {LiveState::Parked, true}};
  std::uint32_t hex = 4000100;
  for (const Case& c : cases) {
    LiveAircraft& a = addLive(c.state, G3, "L" + std::to_string(gf_stateNumber(c.state)), hex++);
    // A value other than 0, so that the check for 0 below shows that the field was really cleared.
    a.standLatitude = 1;
  }
  addLive(LiveState::Taxi, G1, "QUEUED", hex).objectState = AiObjectState::CreationQueued;
  liveAircraft.back().objectId = kNoObject;
  // Uses the same hex id as the record just added, since hex was not raised in that call. The id
  // and the record have to disappear together, or a creation without an aircraft would remain.
  pendingCreations.push_back(HexId{hex});
  addStatic(R1, "SWR12*", "SWR12", "", kNow);
  plannedStatics = {PlannedStatic{}};
  g_softLearnSlots = {{HexId{0x4b1805}, 20}};
  gf_clearParkAirport();
  EXPECT_TRUE(plannedStatics.empty());
  EXPECT_TRUE(g_softLearnSlots.empty()) << "no soft-learning attempt of this airport reaches the next";
  EXPECT_EQ(staticAircraft[0].objectState, AiObjectState::RemovalRequested);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "live state " << gf_stateNumber(cases[i].state));
    const LiveAircraft& a = liveAircraft[i];
    EXPECT_EQ(a.objectState == AiObjectState::RemovalRequested, cases[i].removed);
    EXPECT_EQ(a.standId, 0) << "no stand id outlives the stands";
    EXPECT_EQ(a.standLatitude, 0);
  }
  EXPECT_EQ(liveAircraft[5].liveState, LiveState::Taxi) << "the aircraft moving onto its stand taxis on";
  EXPECT_TRUE(liveAircraft.back().erase) << "a queued creation is dropped with its record";
  EXPECT_TRUE(pendingCreations.empty());
  // Cleared although the static still waits for its removal, because the id would point into a
  // stand list that is now empty.
  EXPECT_EQ(staticAircraft[0].standId, 0);
  EXPECT_TRUE(g_parkPositions.empty());
  EXPECT_TRUE(g_parkAirport.empty());
}

}  // namespace
}  // namespace kvt
