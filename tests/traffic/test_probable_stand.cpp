// The probable stand of a live aircraft whose parking was not seen, and the soft learning that
// records it: the kind of stand by aircraft and airport, the size and match ranking, the tie rule
// with and without "RANDOM", rotorcraft, the retry at the next half hour of a small airport, and the
// conditions and spacing of the soft learning.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/day_slot.h"
#include "core/random.h"
#include "core/settings_keys.h"
#include "core/message_line.h"
#include "core/ui_seam.h"
#include "tests/support/recording_ui.h"
#include "traffic/ai_engine.h"
#include "traffic/probable_stand.h"
#include "traffic/stand_options.h"
#include "tests/support/typed_ids.h"

namespace kvt {
namespace {

constexpr double kLatPerMetre = 1.0 / 111194.9;
constexpr double kBaseLat = 40.64;
constexpr double kBaseLon = -73.78;
// Monday 17 February 2025, 10:00 UTC: weekday 1, half hour 20.
constexpr std::int64_t kMondayTen = 1739786400;
constexpr DaySlot kNow = gf_makeDaySlot(1, 20);

enum StandKind { kGate, kRamp, kCargo, kHeli };

// An option that takes the stand at the half hour (in use, another flight).
StandOption lf_taken(DaySlot slot) {
  StandOption o;
  o.airline = "XXX";
  o.type = "ZZZZ";
  o.registration = "N-OTHER";
  o.callsign = "OTHER1";
  o.slots = HalfHourSet{1} << gf_slotOf(slot);
  o.ordinal = 1;
  o.day = static_cast<std::int32_t>(gf_weekdayOf(slot));
  o.learned = true;
  return o;
}

class ProbableStand : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    gf_resetAllParametersToDefaults();
    g_randomKey.assign(false);
    gf_setUiSink(std::make_shared<test::RecordingUi>());
    gf_resetMessageLine();  // empty, as a new process finds it (a test before may have left an error)
  }
  void TearDown() override {
    reset();
    gf_setUiSink(nullptr);
    gf_setClock({});
    g_parkAirport.assign("");
    g_softLearningAllowed.store(false);
  }
  static void reset() {
    std::lock_guard lock(g_parkPositionsMutex);
    g_parkPositions.clear();
    g_softLearnSlots.clear();
    g_learnedUpdates.store(0);
  }
  static ParkPosition& addStand(const std::string& name, StandKind kind, double radiusMetres,
                                StandOptions options = {}) {
    std::lock_guard lock(g_parkPositionsMutex);
    ParkPosition p;
    p.name = name;
    p.lat = kBaseLat + static_cast<double>(g_parkPositions.size()) * 60 * kLatPerMetre;
    p.lon = kBaseLon;
    p.radius = radiusMetres * kNmPerMetre;
    p.ramp = kind == kRamp;
    p.cargo = kind == kCargo;
    p.heli = kind == kHeli;
    p.options = std::move(options);
    p.id = static_cast<std::int32_t>(g_parkPositions.size() + 1);
    g_parkPositions.push_back(std::move(p));
    return g_parkPositions.back();
  }
  // Two gates of one size class, a large gate, a ramp stand, a cargo stand and a helipad.
  static void addSixStands(DaySlot takenAt = 0, std::set<std::string> taken = {}) {
    auto opts = [&](const std::string& name) {
      return taken.count(name) ? StandOptions{lf_taken(takenAt)} : StandOptions{};
    };
    addStand("G1", kGate, 20, opts("G1"));
    addStand("G2", kGate, 20, opts("G2"));
    addStand("G3", kGate, 40, opts("G3"));
    addStand("R1", kRamp, 10, opts("R1"));
    addStand("C1", kCargo, 30, opts("C1"));
    addStand("H1", kHeli, 10, opts("H1"));
  }
  static AircraftPerfData aircraft(ModelCategory category, double halfWingspanMetres, std::string airline = "KLM",
                                   std::string callsign = "KLM641") {
    AircraftPerfData a;
    a.identity.airline = std::move(airline);
    a.identity.type = "B738";
    a.identity.callsign = std::move(callsign);
    a.identity.registration = "PH-BXA";
    a.category = category;
    a.halfWingspan = halfWingspanMetres * kNmPerMetre;
    a.hexId = HexId{0x484c01};
    return a;
  }
  static std::string nameOf(const ParkPosition* p) { return p ? p->name : std::string("none"); }
};

TEST_F(ProbableStand, KindOfStandByAircraftAndAirport) {
  struct Case {
    const char* what;
    const char* airport;
    ModelCategory category;
    double halfWingspan;  // metres
    const char* airline;
    bool cargo;
    std::set<std::string> taken;
    const char* stand;
  };
  const Case cases[] = {
      {"a large aircraft at a K airport takes a gate, the later of two alike",
       "KJFK",
       kCategoryLarge,
       17,
       "KLM",
       false,
       {},
       "G2"},
      {"the ramp only when no gate is free", "KJFK", kCategoryLarge, 17, "KLM", false, {"G1", "G2", "G3"}, "R1"},
      {"without RANDOM elsewhere a gate too", "EHAM", kCategoryLarge, 17, "KLM", false, {}, "G2"},
      {"a heavy that fits only the large gate", "EHAM", kCategoryHeavy, 30, "KLM", false, {}, "G3"},
      {"a heavy too large for every gate takes any free gate", "EHAM", kCategoryHeavy, 45, "KLM", false, {"G3"}, "G2"},
      {"a light aircraft takes the ramp", "KJFK", kCategoryOther, 5.5, "KLM", false, {}, "R1"},
      {"a business jet takes the ramp", "KJFK", kCategoryBuzjet, 8, "KLM", false, {}, "R1"},
      {"a private large aircraft takes the ramp", "KJFK", kCategoryLarge, 17, "PVT", false, {}, "R1"},
      {"a cargo flight takes the cargo stand", "KJFK", kCategoryHeavy, 30, "FDX", true, {}, "C1"},
      {"a cargo flight without a cargo stand takes any fitting stand",
       "KJFK",
       kCategoryHeavy,
       30,
       "FDX",
       true,
       {"C1"},
       "G3"},
      {"a rotorcraft takes the helipad", "KJFK", kCategoryRotorcraft, 7, "KLM", false, {}, "H1"},
      {"then the ramp", "KJFK", kCategoryRotorcraft, 7, "KLM", false, {"H1"}, "R1"},
      {"then the helipad though taken", "KJFK", kCategoryRotorcraft, 7, "KLM", false, {"H1", "R1"}, "H1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    addSixStands(kNow, c.taken);
    g_parkAirport.assign(c.airport);
    AircraftPerfData a = aircraft(c.category, c.halfWingspan, c.airline);
    a.cargoFlight = c.cargo ? 1 : 0;
    EXPECT_EQ(nameOf(lf_probableStand(kNow, a, false)), c.stand);
  }
}

TEST_F(ProbableStand, PassesRankBySizeAndByAStandThatKnowsTheFlight) {
  // Ranked by size alone: the large gate is never appended after the two that fit more closely.
  addSixStands();
  std::vector<StandCandidate> list;
  lf_candidateStands(kNow, true, aircraft(kCategoryLarge, 17), list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "G1");
  EXPECT_EQ(list[1].name, "G2");
  EXPECT_EQ(list[0].sizeDifference, 0);
  EXPECT_EQ(list[0].match, 0);

  // A gate whose real option names the callsign wins over a later gate of the same size, but a
  // flight without callsign ranks by size alone.
  reset();
  StandOption known = lf_taken(gf_makeDaySlot(3, 5));  // another day: the stand stays free now
  known.callsign = "KLM641";
  addStand("G1", kGate, 20, {known});
  addStand("G2", kGate, 20);
  g_parkAirport.assign("KJFK");
  EXPECT_EQ(nameOf(lf_probableStand(kNow, aircraft(kCategoryLarge, 17), false)), "G1");
  EXPECT_EQ(nameOf(lf_probableStand(kNow, aircraft(kCategoryLarge, 17, "KLM", ""), false)), "G2");
  list.clear();
  lf_candidateStands(kNow, true, aircraft(kCategoryLarge, 17), list);
  ASSERT_EQ(list.size(), 1u) << "the second gate knows the flight less well";
  EXPECT_EQ(list[0].match, 1);
}

TEST_F(ProbableStand, SizeDifferenceCountsUnitsRoundingHalvesUpAndAcceptsTheFitLimit) {
  struct Case {
    double radius;        // metres
    double halfWingspan;  // metres
    std::int32_t difference;
  };
  const Case cases[] = {
      {18, 12, 0},      // 6 m of 14: below half a unit
      {19, 12, 1},      // 7 m of 14: exactly half a unit rounds up
      {20, 13, 1},      // the same half at another size
      {33, 12, 2},      // 21 m of 14: one and a half units
      {24.7, 17.7, 1},  // a half wingspan just below 17.8 m: still 14-m units
      {24.9, 17.9, 0},  // just above it: 7 m of 21
      {30.5, 20, 1},    // 10.5 m of 21: half a unit
      {15.2, 17, 0},    // overhanging by exactly 1.8 m still fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("radius {} m, half wingspan {} m", c.radius, c.halfWingspan));
    reset();
    addStand("G1", kGate, c.radius);
    std::vector<StandCandidate> list;
    lf_candidateStands(kNow, true, aircraft(kCategoryLarge, c.halfWingspan), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].sizeDifference, c.difference);
  }
  // The closer stand wins although the one half a unit larger comes later.
  reset();
  addStand("G1", kGate, 29.5);
  addStand("G2", kGate, 30.5);
  g_parkAirport.assign("KJFK");
  EXPECT_EQ(nameOf(lf_probableStand(kNow, aircraft(kCategoryHeavy, 20), false)), "G1");
}

TEST_F(ProbableStand, RotorcraftWithoutHelipadOrRampGetsNoStand) {
  addStand("G1", kGate, 30);
  addStand("C1", kCargo, 30);
  g_parkAirport.assign("KJFK");
  EXPECT_EQ(lf_probableStand(kNow, aircraft(kCategoryRotorcraft, 7), true), nullptr);
}

TEST_F(ProbableStand, SmallAirportFullAtTheLastHalfHourOfTheWeekIsSearchedAtTheFirst) {
  const DaySlot sundayLast = gf_makeDaySlot(7, 47);
  for (const std::size_t stands : {std::size_t{10}, std::size_t{11}}) {
    SCOPED_TRACE(stands);
    reset();
    for (std::size_t i = 0; i < stands; ++i) addStand(fmt::format("G{}", i + 1), kGate, 20, {lf_taken(sundayLast)});
    g_parkAirport.assign("KJFK");
    const AircraftPerfData a = aircraft(kCategoryLarge, 17);
    EXPECT_EQ(lf_probableStand(sundayLast, a, false), nullptr) << "no retry asked";
    const ParkPosition* p = lf_probableStand(sundayLast, a, true);
    if (stands == 10) {
      EXPECT_EQ(nameOf(p), "G10") << "Monday's first half hour is free";
    } else {
      EXPECT_EQ(p, nullptr) << "a larger airport is not searched again";
    }
  }
}

TEST_F(ProbableStand, EqualCandidatesAreChosenAtRandomOnlyWithRandom) {
  addStand("G1", kGate, 20);
  addStand("G2", kGate, 20);
  g_parkAirport.assign("KJFK");
  const AircraftPerfData a = aircraft(kCategoryLarge, 17);
  std::set<std::string> chosen;
  for (int i = 0; i < 20; ++i) chosen.insert(nameOf(lf_probableStand(kNow, a, false)));
  EXPECT_EQ(chosen, (std::set<std::string>{"G2"}));
  g_randomKey.assign(true);
  gf_seedThreadRandom(7);
  chosen.clear();
  for (int i = 0; i < 40; ++i) chosen.insert(nameOf(lf_probableStand(kNow, a, false)));
  EXPECT_EQ(chosen, (std::set<std::string>{"G1", "G2"}));
}

TEST_F(ProbableStand, WithRandomALargeAircraftOutsideKAirportsTakesTheRampAboutOnceInTen) {
  addStand("G1", kGate, 20);
  addStand("R1", kRamp, 20);
  const AircraftPerfData a = aircraft(kCategoryLarge, 17);
  g_randomKey.assign(true);
  gf_seedThreadRandom(11);
  struct Case {
    const char* airport;
    int fewestRamps;
    int mostRamps;
  };
  const Case cases[] = {{"EHAM", 20, 80}, {"KJFK", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.airport);
    g_parkAirport.assign(c.airport);
    int ramps = 0;
    for (int i = 0; i < 500; ++i) ramps += nameOf(lf_probableStand(kNow, a, false)) == "R1" ? 1 : 0;
    EXPECT_GE(ramps, c.fewestRamps);
    EXPECT_LE(ramps, c.mostRamps);
  }
}

// ---- soft learning ----

class SoftLearning : public ProbableStand {
 protected:
  void SetUp() override {
    ProbableStand::SetUp();
    gf_setClock([this] { return now; });
    g_learnSoft.assign(true);
    g_softLearningAllowed.store(true);
    g_parkAirport.assign("KJFK");
    g_parkAirportPosition = GeoPoint{kBaseLat, kBaseLon};
    addStand("G1", kGate, 20);
    addStand("G2", kGate, 20);
    now = kMondayTen;
    live = LiveAircraft{};
    live.identity.airline = "KLM";
    live.identity.type = "B738";
    live.identity.callsign = "KLM641";
    live.identity.registration = "PH-BXA";
    live.category = kCategoryLarge;
    live.halfWingspan = 17 * kNmPerMetre;
    live.hexId = HexId{0x484c01};
    live.position.latitude = kBaseLat + 0.01;
    live.position.longitude = kBaseLon;
  }
  void TearDown() override {
    g_parkAirportPosition = GeoPoint{};
    ProbableStand::TearDown();
  }
  static std::vector<std::string> softUses() {
    std::vector<std::string> out;
    for (const ParkPosition& p : g_parkPositions)
      for (const StandOption& o : p.options)
        if (o.soft && o.ordinal != 0)
          out.push_back(fmt::format("{} day {} {}", p.name, o.day, gf_bitset2hours(o.slots)));
    return out;
  }

 public:  // the cases' changes reach them
  std::int64_t now = kMondayTen;
  LiveAircraft live;
};

TEST_F(SoftLearning, OnlyForAnAircraftWithoutStandNearTheParkAirportWhileAllowed) {
  struct Case {
    const char* what;
    std::function<void(SoftLearning&)> change;
    bool learned;
  };
  const Case cases[] = {
      {"learned", [](SoftLearning&) {}, true},
      {"LEARN_SOFT off", [](SoftLearning&) { g_learnSoft.assign(false); }, false},
      {"not allowed at this airport", [](SoftLearning&) { g_softLearningAllowed.store(false); }, false},
      {"no park airport", [](SoftLearning&) { g_parkAirport.assign(""); }, false},
      {"with a stand id", [](SoftLearning& t) { t.live.standId = 1; }, false},
      {"more than 5 nm away", [](SoftLearning& t) { t.live.position.latitude = kBaseLat + 0.09; }, false},
      {"a real use beside the half hour is known",
       [](SoftLearning&) {
         StandOption real = lf_taken(gf_makeDaySlot(1, 21));
         real.registration = "PH-BXA";
         g_parkPositions[0].options.push_back(real);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.change(*this);
    gf_learnSoftOption(live);
    EXPECT_EQ(softUses().size(), c.learned ? 1u : 0u);
  }
  TearDown();
  SetUp();
  gf_learnSoftOption(live);
  EXPECT_EQ(softUses(), (std::vector<std::string>{"G2 day 1 20"}));
  ASSERT_EQ(g_softLearnSlots.size(), 1u);
  EXPECT_EQ(g_softLearnSlots[0], (std::pair<HexId, std::int32_t>{HexId{0x484c01}, 20}));
}

TEST_F(SoftLearning, ALaterSightingExtendsTheSoftUseAtItsStand) {
  gf_learnSoftOption(live);
  ASSERT_EQ(softUses(), (std::vector<std::string>{"G2 day 1 20"}));
  gf_learnSoftOption(live);  // the same half hour: nothing new
  EXPECT_EQ(softUses(), (std::vector<std::string>{"G2 day 1 20"}));
  // Two half hours later the use continues at its stand with the half hour between filled in,
  // although another stand is now the more probable one.
  now += 3600;
  g_parkPositions[1].options.push_back(lf_taken(gf_makeDaySlot(1, 22)));
  gf_learnSoftOption(live);
  EXPECT_EQ(softUses(), (std::vector<std::string>{"G2 day 1 20,21,22"}));
  EXPECT_EQ(g_softLearnSlots[0].second, 22);
}

TEST_F(SoftLearning, AnAircraftWhoseReportsEndIsLearnedUnlessItIsParked) {
  for (const LiveState state : {LiveState::Taxi, LiveState::Parked}) {
    SCOPED_TRACE(gf_stateNumber(state));
    TearDown();
    SetUp();
    live.liveState = state;
    live.extrapolationCount = -1;  // nothing left to extrapolate: the flight ends
    live.objectState = AiObjectState::InSimulator;
    live.objectId = ObjectId{9};
    live.sampleReached();
    EXPECT_EQ(live.objectState, AiObjectState::RemovalRequested);
    EXPECT_EQ(softUses().size(), state == LiveState::Parked ? 0u : 1u);
    gf_clearAi();
  }
}

}  // namespace
}  // namespace kvt
