// The stand search for parking live aircraft and the learning of stand uses: fit and widening,
// helipads, the wide search by earlier uses, real and soft recording with the merge of skipped
// half hours (also over midnight), the soft-learning spacing and the coupled-callsign search.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/status_snapshot.h"
#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/ui_seam.h"
#include "tests/support/captured_log.h"
#include "traffic/ai_engine.h"
#include "traffic/stand_options.h"

namespace kvt {
namespace {

// Lays out stands along one meridian, runs the stand search and the recording of uses on them, and
// checks both the return values and what the calls leave in the stand list. The state lives in
// engine globals, which reset() empties before a test and again in loops that need a fresh
// airport. addStand() then numbers the stands from 1, which is why calls for stand 1 are checked
// at index 0.
constexpr double kLatPerMetre = 1.0 / 111194.9;  // degrees of latitude per metre on the mean earth
constexpr double kBaseLat = 52.0;
constexpr double kBaseLon = 4.0;

class StandOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Gives the lock up on return, so that addStand(), which takes the same one, can follow. A stand
  // or count left from the case before would shift the ids and the expected numbers.
  static void reset() {
    std::lock_guard lock(g_parkPositionsMutex);
    g_parkPositions.clear();
    g_softLearnSlots.clear();
    g_learnedUpdates.store(0);
    gf_publishAirportPanel([](AirportPanel& panel) { panel.updates = 0; });
  }
  // A stand `north` metres north of the base point with the radius in metres.
  static void addStand(const std::string& name, double north, double radiusMetres, bool heli = false,
                       StandOptions options = {}) {
    std::lock_guard lock(g_parkPositionsMutex);
    ParkPosition p;
    p.name = name;
    p.lat = kBaseLat + north * kLatPerMetre;
    p.lon = kBaseLon;
    p.radius = radiusMetres * kNmPerMetre;
    p.heli = heli;
    p.options = std::move(options);
    // Taken from the size before the insertion: the first stand gets id 1 at index 0, the second
    // id 2 at index 1.
    p.id = static_cast<std::int32_t>(g_parkPositions.size() + 1);
    g_parkPositions.push_back(std::move(p));
  }
  // Registration and callsign can vary while the hex id stays the same. The uses noted at a stand
  // are looked up by that id, so two calls still describe one aircraft there.
  static AircraftPerfData aircraft(double halfWingspanMetres, ModelCategory category = kCategoryLarge,
                                   std::string registration = "PHBXA", std::string callsign = "KLM1001") {
    AircraftPerfData a;
    a.identity.airline = "KLM";
    a.identity.type = "B738";
    a.identity.callsign = std::move(callsign);
    a.identity.registration = std::move(registration);
    a.halfWingspan = halfWingspanMetres * kNmPerMetre;
    a.category = category;
    a.hexId = HexId{0x484c01};
    return a;
  }
  static std::vector<std::uint32_t> slotsOf(const StandOption& o) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t s = 0; s < 48; ++s)
      if ((o.slots >> s) & 1u) out.push_back(s);
    return out;
  }
  static const GeoPoint base() { return GeoPoint{kBaseLat, kBaseLon}; }
};

TEST_F(StandOptionsTest, StandSearchFitsWidensAndKeepsHelipadsApart) {
  struct Case {
    const char* what;
    double standAt;   // metres north of the search point
    double overhang;  // half wingspan minus the stand's radius, metres
    ModelCategory category;
    bool heli;
    bool found;
    bool widened;
  };
  // An overhang of 1.8 m is accepted as it is, while 1.9 m needs the stand widened, which happens
  // at 15 m from the search point but not at 25 m. The stand at 56 m lies just outside the 55 m
  // given to the search.
  const Case cases[] = {
      {"fits with 1.8 m over", 10, 1.8, kCategoryLarge, false, true, false},
      {"1.9 m over at 15 m is widened", 15, 1.9, kCategoryLarge, false, true, true},
      {"1.9 m over at 25 m is skipped", 25, 1.9, kCategoryLarge, false, false, false},
      {"beyond the distance", 56, 0, kCategoryLarge, false, false, false},
      {"a jet gets no helipad", 10, 0, kCategoryLarge, true, false, false},
      {"a rotorcraft gets no gate", 10, 0, kCategoryRotorcraft, false, false, false},
      {"a rotorcraft gets a helipad", 10, 0, kCategoryRotorcraft, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    const double half = 18;
    addStand("A1", c.standAt, half - c.overhang, c.heli);
    const AircraftPerfData a = aircraft(half, c.category);
    const ParkPosition* p = gf_standForAircraft(base(), a, 55 * kNmPerMetre, false);
    EXPECT_EQ(p != nullptr, c.found);
    EXPECT_EQ(g_parkPositions[0].radiusChanged, c.widened);
    EXPECT_EQ(g_learnedUpdates.load(), c.widened ? 1 : 0);
    if (c.widened) {
      // The new radius follows the aircraft and not the old radius: 16.1 m becomes 18 - 1 = 17 m,
      // which leaves 1 m of overhang, within the 1.8 m that fits.
      EXPECT_NEAR(g_parkPositions[0].radius / kNmPerMetre, half - 1, 1e-6);
    }
  }
}

TEST_F(StandOptionsTest, StandSearchTakesTheNearestFreeStandAndTheWideSearchOnlyAStandUsedBefore) {
  StandOption used{"KLM", "B738", "PHBXA", "KLM1001", "", 1, 1, 1, false, false};
  addStand("OCC", 5, 20);
  // FAR goes in before NEAR, so taking the first free stand of the list would give the wrong one;
  // 12 m has to beat 30 m by distance.
  addStand("FAR", 30, 20);
  addStand("NEAR", 12, 20);
  addStand("USED", 60, 20, false, {used});
  g_parkPositions[0].occupied = true;
  const AircraftPerfData a = aircraft(18);
  const ParkPosition* p = gf_standForAircraft(base(), a, 55 * kNmPerMetre, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "NEAR") << "the occupied stand is passed by";
  // Within 20 m nothing is free: only the wide search finds the stand the flight used before.
  g_parkPositions[1].occupied = g_parkPositions[2].occupied = true;
  EXPECT_EQ(gf_standForAircraft(base(), a, 20 * kNmPerMetre, false), nullptr);
  // USED lies 60 m away, three times the distance passed in; the last argument lets the search go
  // beyond it.
  p = gf_standForAircraft(base(), a, 20 * kNmPerMetre, true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "USED");
  // Same type and wingspan as before, but another airline, registration and callsign: a matching
  // type alone must not open the stand.
  AircraftPerfData stranger = aircraft(18, kCategoryLarge, "DAIXX", "DLH400");
  stranger.identity.airline = "DLH";
  EXPECT_EQ(gf_standForAircraft(base(), stranger, 20 * kNmPerMetre, true), nullptr)
      << "no option ties the stand to this flight";
}

TEST_F(StandOptionsTest, RealUsesMergeTheSkippedHalfHoursUpToFive) {
  struct Case {
    std::uint32_t departure;
    std::vector<std::uint32_t> marked;
  };
  // The first use is recorded at 20. A departure at 25 is five half hours later and fills 21 to 24
  // as well; at 26 the distance is six, so just 26 itself is added.
  const Case cases[] = {
      {23, {20, 21, 22, 23}},
      {25, {20, 21, 22, 23, 24, 25}},
      {26, {20, 26}},
      {20, {20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.departure);
    reset();
    addStand("G1", 0, 20);
    const AircraftPerfData a = aircraft(18);
    ASSERT_TRUE(lf_addRealOption(1, a, false, gf_makeDaySlot(3, 20), false));
    const int before = g_learnedUpdates.load();
    const bool recorded = lf_addRealOption(1, a, true, gf_makeDaySlot(3, c.departure), true);
    EXPECT_EQ(recorded, c.departure != 20) << "a half hour already marked records nothing";
    EXPECT_EQ(g_learnedUpdates.load(), before + (recorded ? 1 : 0));
    ASSERT_EQ(g_parkPositions[0].options.size(), 1u);
    EXPECT_EQ(slotsOf(g_parkPositions[0].options[0]), c.marked);
    EXPECT_EQ(g_parkPositions[0].options[0].registration, "PHBXA");
    EXPECT_FALSE(g_parkPositions[0].realUses.contains(HexId{0x484c01})) << "forgotten after the merge";
  }
}

TEST_F(StandOptionsTest, RealUseNeedsRegistrationCallsignAndAKnownStand) {
  addStand("G1", 0, 20);
  EXPECT_FALSE(lf_addRealOption(1, aircraft(18, kCategoryLarge, ""), false, gf_makeDaySlot(1, 5), false));
  EXPECT_FALSE(lf_addRealOption(1, aircraft(18, kCategoryLarge, "PHBXA", ""), false, gf_makeDaySlot(1, 5), false));
  EXPECT_FALSE(lf_addRealOption(9, aircraft(18), false, gf_makeDaySlot(1, 5), false));
  EXPECT_TRUE(g_parkPositions[0].options.empty());
  EXPECT_EQ(g_learnedUpdates.load(), 0);
  // An option of the airport file itself (not learned) is never extended.
  g_parkPositions[0].options.push_back(StandOption{"KLM", "B738", "PHBXA", "KLM1001", "", 1, 1, 1, false, false});
  EXPECT_FALSE(lf_addRealOption(1, aircraft(18), false, gf_makeDaySlot(1, 5), false));
  EXPECT_EQ(g_parkPositions[0].options[0].slots, 1u);
}

TEST_F(StandOptionsTest, MergeOverMidnightPutsTheEveningOnTheEarlierWeekday) {
  addStand("G1", 0, 20);
  const AircraftPerfData a = aircraft(18);
  ASSERT_TRUE(lf_addRealOption(1, a, false, gf_makeDaySlot(1, 46), false));  // Monday 23:00
  ASSERT_TRUE(lf_addRealOption(1, a, false, gf_makeDaySlot(2, 40), false));  // a Tuesday option exists
  // Counted on from Monday, this slot is 49, three after 46, so 47 and 0 were skipped. They belong
  // to different weekdays: 47 goes to Monday's option and 0 to Tuesday's.
  ASSERT_TRUE(lf_addRealOption(1, a, true, gf_makeDaySlot(2, 1), true));     // Tuesday 00:30
  std::vector<std::uint32_t> monday, tuesday;
  for (const StandOption& o : g_parkPositions[0].options) {
    std::vector<std::uint32_t>& into = o.day == 1 ? monday : tuesday;
    for (std::uint32_t s : slotsOf(o)) into.push_back(s);
  }
  // Tuesday's half hours may be spread over several options, in another order and with repeats;
  // the test fixes just which ones are marked.
  std::sort(tuesday.begin(), tuesday.end());
  tuesday.erase(std::unique(tuesday.begin(), tuesday.end()), tuesday.end());
  EXPECT_EQ(monday, (std::vector<std::uint32_t>{46, 47}));
  EXPECT_EQ(tuesday, (std::vector<std::uint32_t>{0, 1, 40}));
}

TEST_F(StandOptionsTest, SlotOutOfRangeIsLoggedAndRecordsNothing) {
  test::CapturedLog log;
  addStand("G1", 0, 20);
  // A day has the slots 0 to 47. gf_makeDaySlot passes 48 on instead of turning it into the next
  // day's slot 0, so the range check falls to the recording functions.
  EXPECT_FALSE(lf_addRealOption(1, aircraft(18), false, gf_makeDaySlot(1, 48), false));
  EXPECT_FALSE(lf_addSoftOption(1, aircraft(18), false, gf_makeDaySlot(1, 50)));
  EXPECT_TRUE(g_parkPositions[0].options.empty());
  EXPECT_EQ(g_learnedUpdates.load(), 0);
  const std::string text = log.text();
  EXPECT_NE(text.find("Add real option exception, hh_now: 48"), std::string::npos) << text;
  EXPECT_NE(text.find("Add soft option exception, hh_now: 50"), std::string::npos) << text;
}

TEST_F(StandOptionsTest, SoftUsesAreKeptApartFromRealOnes) {
  addStand("G1", 0, 20);
  AircraftPerfData a = aircraft(18, kCategoryLarge, "");
  EXPECT_TRUE(lf_addSoftOption(1, a, true, gf_makeDaySlot(4, 10)));
  // A soft use is accepted without a registration, unlike a real one. Recording 12 after 10 fills
  // 11 too, and the same half hour once more returns false.
  EXPECT_TRUE(lf_addSoftOption(1, a, true, gf_makeDaySlot(4, 12)));
  EXPECT_FALSE(lf_addSoftOption(1, a, true, gf_makeDaySlot(4, 12)));
  ASSERT_EQ(g_parkPositions[0].options.size(), 1u);
  EXPECT_TRUE(g_parkPositions[0].options[0].soft);
  EXPECT_EQ(slotsOf(g_parkPositions[0].options[0]), (std::vector<std::uint32_t>{10, 11, 12}));
  EXPECT_TRUE(g_parkPositions[0].softUses.contains(HexId{0x484c01}));
  EXPECT_TRUE(g_parkPositions[0].realUses.empty());
}

TEST_F(StandOptionsTest, SoftLearningIsSpacedByThreeHalfHours) {
  struct Step {
    std::uint32_t slot;
    bool force;
    bool allowed;
  };
  // The steps share one state, so their order matters. 11 and 12 are one and two after 10 and are
  // refused, but the forced call at 12 passes. After 46, slot 0 is two later across midnight (48 -
  // 46) and is refused; slot 1 is three later and passes.
  const Step steps[] = {{10, false, true}, {11, false, false}, {12, false, false}, {12, true, true},
                        {15, false, true}, {46, false, true},  {0, false, false},  {1, false, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.slot);
    EXPECT_EQ(lf_softLearnThrottle(gf_makeDaySlot(2, s.slot), HexId{77}, s.force), s.allowed);
  }
  EXPECT_TRUE(lf_softLearnThrottle(gf_makeDaySlot(2, 1), HexId{78}, false)) << "each aircraft has its own spacing";
  EXPECT_EQ(g_softLearnSlots.size(), 2u);
}

TEST_F(StandOptionsTest, CoupledCallsignsComeFromAnOptionInsideTheWindow) {
  struct Case {
    ModelCategory category;
    std::uint32_t nowSlot;
    std::uint32_t optionSlot;
    bool found;
  };
  // For heavy aircraft 17 - 3 = 14 half hours still match and 15 do not; for large ones 10 match
  // and 11 do not. The distance from 0 to 47 counts as 47, not as one.
  const Case cases[] = {
      {kCategoryHeavy, 3, 17, true},  {kCategoryHeavy, 3, 18, false}, {kCategoryLarge, 3, 13, true},
      {kCategoryLarge, 3, 14, false}, {kCategoryLarge, 0, 47, false},  // no wrap over midnight
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.optionSlot);
    reset();
    addStand(
        "G1", 0, 20, false,
        {StandOption{"KLM", "B77W", "PHBVA", "KLM601", "KLM602", HalfHourSet{1} << c.optionSlot, 1, 5, true, false}});
    LiveAircraft live;
    live.identity.airline = "KLM";
    // The trailing underscore must not prevent the match with the option's second callsign,
    // KLM602.
    live.identity.callsign = "KLM602_";
    live.category = c.category;
    lf_searchForCoupledCsAroundThisTime(gf_makeDaySlot(5, c.nowSlot), live);
    EXPECT_EQ(live.identity.callsign2, c.found ? "KLM601" : "");
    EXPECT_EQ(live.identity.callsign3, c.found ? "KLM602" : "");
  }
}

}  // namespace
}  // namespace kvt
