// The user aircraft's type from the simulator's texts, the title and time conversions, and the AI
// flight-plan files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "core/errors.h"
#include "core/paths.h"
#include "core/message_line.h"
#include "core/ui_seam.h"
#include "links/sim_flight_plans.h"
#include "links/sim_user_aircraft.h"
#include "model/aircraft_perf.h"
#include "tests/support/files.h"
#include "tests/support/recording_ui.h"
#include "tests/support/temp_dir.h"

namespace kvt {
namespace {

// Checks what is derived from the user aircraft's texts and numbers, and the plan files written
// for AI aircraft. UserModelTest puts a small span table and a recording message sink behind the
// model reply, so that each row shows both the stored half wingspan and the message. The title,
// time and position tests call plain functions with values at and just past their limits.
// FlightPlanTest points the data folder into a temp folder and compares whole files. Much of the
// state is global, so the fixtures set it up before each test and put it back afterwards.
constexpr double kMaxHalf = 0.0430;
// The transparent comparator std::less<> lets find take the string_view handed to the service
// without building a std::string.
const std::map<std::string, double, std::less<>> kHalfWingspans = {
    {"B738", 0.0097}, {"B739", 0.0097}, {"A20N", 0.0096},  {"A320", 0.0096},
    {"CRJ7", 0.0063}, {"E190", 0.0077}, {"A388", kMaxHalf}};

struct ModelCase {
  const char* atcModel;
  const char* title;
  double halfWingspan;
  bool known;
  const char* message;  // expected last message, or ""
};

class UserModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder = std::make_shared<test::RecordingUi>();
    gf_setUiSink(recorder);
    gf_resetMessageLine();  // empty, as a new process finds it (a test before may have left an error)
    gf_resetUserAircraft();
    gf_setUserAircraftServices({.halfWingspanNm =
                                    [](std::string_view t) {
                                      auto it = kHalfWingspans.find(t);
                                      // A type that is not in the table gives 0.0 rather than an
                                      // error. The rows for unknown types then expect the maximum,
                                      // 0.0430, and the message about the unknown span.
                                      return it == kHalfWingspans.end() ? 0.0 : it->second;
                                    },
                                .maxHalfWingspanNm = [] { return kMaxHalf; },
                                .modelCategory = [](std::string_view) { return kCategoryLarge; },
                                .standNameAtPosition = {},
                                .rememberStand = {}});
  }
  void TearDown() override {
    gf_setUiSink(nullptr);
    // Empty services replace the lambdas, so a later test does not go on using this fixture's
    // table.
    gf_setUserAircraftServices({});
    gf_resetUserAircraft();
  }
  std::shared_ptr<test::RecordingUi> recorder;
};

TEST_F(UserModelTest, TypeAndWingspanFromTheAtcModelAndTitle) {
  const char* unknownSpan = "User aircraft wing span unknown, max is taken instead, please report in my Forum!";
  const ModelCase cases[] = {
      {"TT:ATCCOM.AC_MODEL_B738.0.text", "Any", 0.0097, true, ""},
      {"AB.0.text", "Any", kMaxHalf, false, unknownSpan},  // too short before the marker: kept, no failure
      {"$$:A20N", "Any", 0.0096, true, ""},
      {"$$:A", "Any", kMaxHalf, false, unknownSpan},
      {"737", "PMDG DG 737-900 Jet", 0.0097, true, ""},
      {"737", "Some 737", kMaxHalf, false, unknownSpan},
      {"camerapod", "Any", 0.0077, true, ""},
      {"", "Any", 0.0063, false,
       "171: No model info from your user aircraft received in SimConnect, CRJ7 is taken instead"},
      {"A320 neo long text", "Aerosoft A320 Lufthansa", 0.0096, true, ""},
      {"A388", "Any", kMaxHalf, false, unknownSpan},
  };
  for (const ModelCase& c : cases) {
    gf_resetUserAircraft();
    // The flag, the user aircraft and the recorded messages are all cleared for each row, or a row
    // could pass on what the row before left behind.
    g_userModelKnown.store(false);
    recorder->clear();
    // The title has to arrive before the model, because the model reply can depend on it: "737"
    // gives 0.0097 with one title and the maximum with another.
    gf_userTitleReply(c.title);
    ASSERT_NO_THROW(gf_userModelReply(c.atcModel)) << c.atcModel;
    EXPECT_DOUBLE_EQ(g_userHalfWingspan.load(), c.halfWingspan) << c.atcModel << " / " << c.title;
    EXPECT_TRUE(g_userHalfWingspanSet.load()) << c.atcModel;
    EXPECT_EQ(g_userModelKnown.load(), c.known) << c.atcModel << " / " << c.title;
    if (*c.message != '\0') {
      ASSERT_FALSE(recorder->shown().empty()) << c.atcModel;
      // Only the last message is compared here, while a row without a message demands that nothing
      // at all was shown.
      EXPECT_EQ(recorder->shown().back(), c.message) << c.atcModel;
    } else {
      EXPECT_TRUE(recorder->shown().empty()) << c.atcModel;
    }
  }
}

TEST_F(UserModelTest, FailureWhileNamingTheTypeBecomesError73) {
  // The span lookup throws a plain runtime_error, and the caller must receive a UserErrorException
  // in its place. Any other exception type would pass the catch below and fail the test.
  gf_setUserAircraftServices({.halfWingspanNm = [](std::string_view) -> double { throw std::runtime_error("db"); },
                              .maxHalfWingspanNm = [] { return kMaxHalf; },
                              .modelCategory = {},
                              .standNameAtPosition = {},
                              .rememberStand = {}});
  try {
    gf_userModelReply("B738");
    FAIL() << "must throw";
  } catch (const UserErrorException& e) {
    EXPECT_STREQ(e.what(), "73: It looks like you have not selected an aircraft as user vehicle");
  }
}

TEST(UserTitle, CutTo48BytesOnACharacterBoundary) {
  struct Case {
    std::string title;
    std::string expected;
  };
  // The limit counts bytes, not characters. After 47 letters a two-byte é would fill bytes 48 and
  // 49, so it is dropped whole and 47 bytes remain; after 46 letters it ends exactly at 48 and
  // stays. The three-byte € after 46 letters would reach byte 49, so 46 bytes remain.
  const Case cases[] = {
      {std::string(48, 'a'), std::string(48, 'a')},
      {std::string(60, 'a'), std::string(48, 'a')},
      {std::string(47, 'a') + "\xC3\xA9" + "b", std::string(47, 'a')},                 // é across the cut
      {std::string(46, 'a') + "\xC3\xA9" + "bcd", std::string(46, 'a') + "\xC3\xA9"},  // é ends at the cut
      {std::string(46, 'a') + "\xE2\x82\xAC" + "b", std::string(46, 'a')},             // € across the cut
  };
  for (const Case& c : cases) EXPECT_EQ(gf_cutUserTitle(c.title), c.expected) << c.title;
}

TEST(UserTime, ZuluDateAndTimeToUnixSeconds) {
  struct Case {
    std::int64_t year, day, seconds, expected;
  };
  // Days count from 1 within the year, so day 60 of 2024 is 29 February and day 366 exists only in
  // a leap year. Seconds run from 0 to 86399. Values outside these ranges, and years before 1970
  // or as late as 10000, give -1.
  const Case cases[] = {
      {2024, 60, 0, 1709164800},
      {2026, 1, 3600, 1767229200},
      {2024, 366, 86399, 1735689599},
      {2023, 366, 0, -1},
      {1969, 1, 0, -1},
      {2024, 1, 86400, -1},
      {2024, 0, 0, -1},
      {10000, 1, 0, -1},
      {2024, 1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gf_zuluToUnixSeconds(c.year, c.day, c.seconds), c.expected) << c.year << "/" << c.day << "/" << c.seconds;
  }
}

TEST(UserPosition, UnsetBoxIncludesItsBounds) {
  EXPECT_TRUE(gf_isUnsetPosition(0.0, 0.0));
  // Both upper bounds, 0.0009 for latitude and 0.05 for longitude, still count as unset. The box
  // is not centred on zero: a latitude of -0.0001 is already a real position.
  EXPECT_TRUE(gf_isUnsetPosition(0.0009, 0.05));
  EXPECT_FALSE(gf_isUnsetPosition(0.00091, 0.0));
  EXPECT_FALSE(gf_isUnsetPosition(0.0, 0.0501));
  EXPECT_FALSE(gf_isUnsetPosition(-0.0001, 0.0));
}

class FlightPlanTest : public ::testing::Test {
 protected:
  void SetUp() override { gf_setDataFolder(base / "Kestrove"); }
  void TearDown() override { gf_setDataFolder({}); }
  static std::string read(const std::filesystem::path& path) { return test::gf_readFile(path); }
  static AircraftPerfData aircraft(ModelCategory category, std::string origin, std::string destination) {
    AircraftPerfData a;
    a.category = category;
    a.identity.origin = std::move(origin);
    a.identity.destination = std::move(destination);
    return a;
  }
  // temp must stay above base, because members are initialised in the order of declaration and
  // base copies the path from temp.
  test::TempDir temp;
  const std::filesystem::path base = temp.path();
};

TEST_F(FlightPlanTest, FolderIsMadeOnceAndRemovedWithItsFiles) {
  EXPECT_TRUE(gf_makeFlightPlanFolder());
  // Making the folder also sets this global, from which the tests build the paths of their plan
  // files.
  EXPECT_EQ(g_flightPlanFolder, base / "Kestrove" / "orig_dest");
  EXPECT_TRUE(gf_makeFlightPlanFolder()) << "already there";
  EXPECT_EQ(gf_planFileName(ObjectId{12}), std::filesystem::path("12.pln"));
  ASSERT_TRUE(
      gf_writeFlightPlan(g_flightPlanFolder / gf_planFileName(ObjectId{12}), aircraft(kCategoryLarge, "EHAM", "EGLL")));
  EXPECT_TRUE(std::filesystem::exists(g_flightPlanFolder / "12.pln"));
  EXPECT_TRUE(gf_removeFlightPlanFolder());
  EXPECT_FALSE(std::filesystem::exists(g_flightPlanFolder));
  EXPECT_TRUE(gf_removeFlightPlanFolder()) << "missing is removed";
}

TEST_F(FlightPlanTest, PlanTextByCategoryWithEscapedCodes) {
  ASSERT_TRUE(gf_makeFlightPlanFolder());
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SimBase.Document Type=\"AceXML\" version=\"4,3\">\r\n"
      "<FlightPlan.FlightPlan>\r\n";
  const std::string tail = "</FlightPlan.FlightPlan>\r\n</SimBase.Document>\r\n";
  struct Case {
    ModelCategory category;
    const char* origin;
    const char* destination;
    const char* body;
  };
  // Large aircraft get IFR, rotorcraft and the other category VFR. In the last row the markup
  // characters become entities, so an airport code cannot close its element early, and the newline
  // is dropped instead of escaped.
  const Case cases[] = {
      {kCategoryLarge, "EHAM", "EGLL",
       "<FPType>IFR</FPType>\r\n<DepartureID>EHAM</DepartureID>\r\n<DestinationID>EGLL</DestinationID>\r\n"},
      {kCategoryRotorcraft, "EHAM", "EGLL",
       "<FPType>VFR</FPType>\r\n<DepartureID>EHAM</DepartureID>\r\n<DestinationID>EGLL</DestinationID>\r\n"},
      {kCategoryOther, "X</DepartureID><A>", "a&\"b'\n",
       "<FPType>VFR</FPType>\r\n<DepartureID>X&lt;/DepartureID&gt;&lt;A&gt;</DepartureID>\r\n"
       "<DestinationID>a&amp;&quot;b&apos;</DestinationID>\r\n"},
  };
  for (const Case& c : cases) {
    // Each row writes the same 7.pln, so a write has to replace the old content completely or the
    // exact comparison fails.
    std::filesystem::path path = g_flightPlanFolder / gf_planFileName(ObjectId{7});
    ASSERT_TRUE(gf_writeFlightPlan(path, aircraft(c.category, c.origin, c.destination)));
    EXPECT_EQ(read(path), head + c.body + tail) << c.origin;
  }
  // Writing does not create the parent folder; it reports the failure as false.
  EXPECT_FALSE(gf_writeFlightPlan(base / "missing" / "1.pln", aircraft(kCategoryLarge, "A", "B")));
}

}  // namespace
}  // namespace kvt
