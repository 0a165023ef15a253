// The planner's tight form of the stands' options (made with the stand list when it is read): a plan
// made from the forms is the very plan made from the options themselves, and learning at a stand
// drops its form, so that a use learned after the read is planned at once.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "airports/park_airports.h"
#include "airports/stand_use_keys.h"
#include "core/day_slot.h"
#include "core/random.h"
#include "core/settings_keys.h"
#include "core/message_line.h"
#include "core/ui_seam.h"
#include "tests/support/captured_log.h"
#include "tests/support/engine_reset.h"
#include "tests/support/recording_ui.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/stand_options.h"
#include "traffic/static_parking.h"

namespace kvt {
namespace {

constexpr double kLatPerMetre = 1.0 / 111194.9;
constexpr double kBaseLat = 47.0;
constexpr double kBaseLon = 8.0;
const char* const kTypes[] = {"A320", "B738", "E190"};
const char* const kAirlines[] = {"SWR", "EZY", "DLH"};

class StaticUseKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_resetAllParametersToDefaults();
    gf_setUiSink(ui);
    gf_resetMessageLine();  // empty, as a new process finds it (a test before may have left an error)
    clearEngine();
  }
  void TearDown() override {
    clearEngine();
    test::gf_clearStands();
    gf_setUiSink(nullptr);
  }
  static void clearEngine() { test::gf_clearEngineLists(); }
  static void install(std::vector<ParkPosition> stands) { test::gf_standsAsLoaded(std::move(stands)); }
  // Rows of overlapping stands with up to 40 uses each over the week, a few of them free entries,
  // registrations recurring at other stands.
  static void buildAirport() {
    std::mt19937 random(1618);
    std::vector<ParkPosition> stands(160);
    int n = 0;
    for (std::size_t i = 0; i < stands.size(); ++i) {
      ParkPosition& p = stands[i];
      p.name = fmt::format("S{}", i);
      p.lat = kBaseLat + static_cast<double>(i / 16) * 110 * kLatPerMetre;
      p.lon = kBaseLon + static_cast<double>(i % 16) * 40 * kLatPerMetre / 0.682;
      p.radius = 25.0 * kNmPerMetre;
      const int options = static_cast<int>(random() % 41);
      for (int k = 0; k < options; ++k, ++n) {
        StandOption o;
        o.airline = kAirlines[random() % 3];
        o.type = kTypes[random() % 3];
        o.soft = random() % 3 == 0;
        o.registration = random() % 8 == 0 ? fmt::format("HB{}", random() % 30) : fmt::format("R{}", n);
        o.callsign = fmt::format("{}{}", o.airline, n);
        if (random() % 4 == 0) o.callsign2 = o.callsign + "D";
        o.day = static_cast<std::int32_t>(random() % 7) + 1;
        const int start = static_cast<int>(random() % 48);
        for (int s = start; s < start + 1 + static_cast<int>(random() % 5) && s < kSlotsPerDay; ++s)
          o.slots |= HalfHourSet{1} << s;
        o.ordinal = random() % 17 == 0 ? 0 : k + 1;
        p.options.push_back(std::move(o));
      }
    }
    install(std::move(stands));
    for (const ParkPosition& p : g_parkPositions)
      for (std::size_t i = 0; i < p.options.size(); i += 11) g_liveCallsigns.insert(p.options[i].callsign);
  }
  // The plan, its log lines, the fits and the next random draw.
  static std::string plan(DaySlot now) {
    plannedStatics.clear();
    gf_seedThreadRandom(99);
    test::CapturedLog log;
    lf_calculatePlan(now);
    std::string out;
    for (const PlannedStatic& p : plannedStatics)
      out += fmt::format("plan {} {} {} {} {} {} {} {}\n", p.offset, p.airline, p.type, p.standId, p.callsign,
                         p.callsign2, p.registration, p.stays);
    for (const std::string& line : log.lines()) out += "log " + line + "\n";
    return out + fmt::format("fit {} {} next draw {}\n", g_realFit, g_softFit, gf_threadRandom()());
  }

  std::shared_ptr<test::RecordingUi> ui = std::make_shared<test::RecordingUi>();
};

TEST_F(StaticUseKeys, PlansFromTheFormsAreThoseFromTheOptions) {
  struct Case {
    const char* what;
    bool random, week, soft;
    std::int32_t percentage, maxFit;
    DaySlot now;
  };
  const Case cases[] = {
      {"RANDOM, WEEK, soft uses, all wanted", true, true, true, 100, 47, gf_makeDaySlot(3, 20)},
      {"RANDOM on one weekday, across midnight", true, false, true, 100, 47, gf_makeDaySlot(1, 2)},
      {"one weekday without RANDOM or soft uses", false, false, false, 60, 47, gf_makeDaySlot(6, 40)},
      {"WEEK, the default share, two hours back", true, true, false, 30, 3, gf_makeDaySlot(7, 47)},
  };
  buildAirport();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_randomKey.assign(c.random);
    g_week.assign(c.week);
    g_parkSoft.assign(c.soft);
    g_parkingPercentage.assign(c.percentage);
    g_maxFit.assign(c.maxFit);
    g_nowSlot.store(c.now);
    for (ParkPosition& p : g_parkPositions) gf_dropUseKeys(p.useKeys);
    const std::string fromOptions = plan(c.now);
    for (ParkPosition& p : g_parkPositions) gf_makeUseKeys(p.options, p.options.size(), p.useKeys);
    const std::string fromForms = plan(c.now);
    EXPECT_EQ(fromForms, fromOptions);
    EXPECT_NE(fromForms.find("plan "), std::string::npos) << "the fixture plans something";
  }
}

// A stand whose only use is on Wednesday at 05:00; the plan is made at 10:00 without looking back.
TEST_F(StaticUseKeys, AUseLearnedAfterTheReadIsPlannedAtOnce) {
  struct Case {
    const char* what;
    const char* registration;  // of the aircraft seen at 10:00
  };
  const Case cases[] = {
      {"a half hour marked on the learned use", "PHBXA"},
      {"a new use of another aircraft", "PHBXB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandOptions options{StandOption{"KLM", "B738", "PHBXA", "KLM1001", "", HalfHourSet{1} << 10, 1, 3, true, false}};
    std::vector<ParkPosition> stands(1);
    stands[0].name = "G1";
    stands[0].lat = kBaseLat;
    stands[0].lon = kBaseLon;
    stands[0].radius = 25.0 * kNmPerMetre;
    stands[0].options = std::move(options);
    gf_makeUseKeys(stands[0].options, stands[0].options.size(), stands[0].useKeys);
    install(std::move(stands));
    g_maxFit.assign(0);
    g_parkingPercentage.assign(100);
    const DaySlot now = gf_makeDaySlot(3, 20);
    g_nowSlot.store(now);
    clearEngine();
    EXPECT_EQ(plan(now).find("plan "), std::string::npos) << "nothing stood there at 10:00 yet";

    AircraftPerfData a;
    a.identity.airline = "KLM";
    a.identity.type = "B738";
    a.identity.callsign = "KLM1001";
    a.identity.registration = c.registration;
    a.halfWingspan = 17.9 * kNmPerMetre;
    a.category = kCategoryLarge;
    a.hexId = HexId{0x484c01};
    ASSERT_TRUE(lf_addRealOption(1, a, false, now, true));
    EXPECT_FALSE(g_parkPositions[0].useKeys.ready) << "the form was made before the stand learned";
    clearEngine();
    const std::string after = plan(now);
    EXPECT_NE(after.find(fmt::format("plan 0 KLM B738 1 KLM1001  {}", c.registration)), std::string::npos) << after;
  }
}

}  // namespace
}  // namespace kvt
