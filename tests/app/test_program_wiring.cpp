// The program's own wiring of the seams one subsystem leaves for another: what the reference data
// asks of the livery library and the airport parking data, what the SimConnect thread asks about the
// user aircraft, and the download server's address once the log is open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "airports/park_airports.h"
#include "app/run_services.h"
#include "core/paths.h"
#include "links/sim_user_aircraft.h"
#include "liveries/livery_library.h"
#include "refdata/dbase.h"
#include "refdata/download.h"
#include "refdata/neighbour_hooks.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"
#include "traffic/ai_engine.h"

namespace kvt {
namespace {

// Half wingspans in nautical miles, as the data base gives them.
constexpr double kA320HalfNm = 17.95 / 1852;
// Half span in metres over 1852 metres per nautical mile: 39.9 / 1852 is about 0.0215.
constexpr double kA388HalfNm = 39.9 / 1852;
constexpr double kLightAverageHalfNm = 5.5 / 1852;  // the average of the "other" category

// Each test starts from a data base of just two models, one large and one heavy, so that every
// expected wingspan can be told apart from the others by its value, apart from the A388's own,
// which is also the maximum.
class ProgramWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    gf_setProgramFolder(m_folder.path());
    g_dbaseTables = DbaseTables{};
    g_halfWingspans = {{"A320", kA320HalfNm}, {"A388", kA388HalfNm}};
    g_maxHalfWingspan = kA388HalfNm;
    g_largeModels = {"A320"};
    g_heavyModels = {"A388"};
    // Zeroed first, so a category not set below cannot carry an average over from an earlier test.
    g_avgHalfWingspans.fill(0.0);
    g_avgHalfWingspans[kCategoryLarge] = kA320HalfNm;
    g_avgHalfWingspans[kCategoryHeavy] = kA388HalfNm;
    g_avgHalfWingspans[kCategoryOther] = kLightAverageHalfNm;
    gf_resetUserAircraft();
    // Installs the wiring under test; the tests below reach it through the hooks and the user
    // aircraft replies.
    gf_bindProgramServices();
  }
  void TearDown() override {
    gf_setUserAircraftServices({});
    gf_resetUserAircraft();
    gf_clearAi();
    g_parkAirport.assign("");
    g_userOnGround = false;
    g_dbaseTables = DbaseTables{};
    // TearDown runs before m_folder is destroyed, so the global path is dropped while its folder
    // object still exists.
    gf_setProgramFolder({});
  }
  test::TempDir m_folder;
};

TEST_F(ProgramWiring, UserAircraftWingspanFromTheDataBase) {
  struct Case {
    const char* name;
    const char* title;
    const char* atcModel;
    bool known;
    double halfNm;
  };
  // The rows step down from a direct match to the fallbacks: own wingspan, category average for a
  // short unlisted type, and the maximum of the data base for a model that is not recognised. The
  // last row repeats LONGMODEL with another title, so only the title can make it known.
  const Case cases[] = {
      {"type with its own wingspan", "Airbus A320 Neo", "A320", true, kA320HalfNm},
      {"type part before .0.text", "Airbus A320", "ATCCOM.AC_MODEL_A320.0.text", true, kA320HalfNm},
      {"short type without its own wingspan", "Some Aircraft", "$$:X", true, kLightAverageHalfNm},
      {"a model longer than a type", "Some Aircraft", "LONGMODEL", false, kA388HalfNm},
      {"long model, Aerosoft title", "Aerosoft A320 Professional", "LONGMODEL", true, kA320HalfNm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a wingspan left by the previous row could satisfy the next one.
    gf_resetUserAircraft();
    test::CapturedLog log;
    gf_userTitleReply(c.title);
    gf_userModelReply(c.atcModel);
    EXPECT_EQ(g_userModelKnown.load(), c.known);
    // Holds for the unknown model too: it gets a value to work with, not an unset one.
    EXPECT_TRUE(g_userHalfWingspanSet.load());
    EXPECT_DOUBLE_EQ(g_userHalfWingspan.load(), c.halfNm);
    const std::string text = log.text();
    // Compares two truth values, so the log line must appear for an unknown model and must be
    // absent for a known one.
    EXPECT_EQ(text.find("wing span unknown") == std::string::npos, c.known);
  }
}

TEST_F(ProgramWiring, ReferenceDataAsksTheLiveryLibraryAndTheAirportData) {
  const NeighbourHooks& hooks = gf_neighbourHooks();
  EXPECT_EQ(hooks.modelHasLivery, &gf_modelHasLivery);
  EXPECT_EQ(hooks.airlineHasModel, &gf_airlineHasModel);
  EXPECT_EQ(hooks.airlinePrefixes, &gf_airlinePrefixes);
  EXPECT_EQ(hooks.closestStandDistance, &gf_readDestApfForClosestStand);
  EXPECT_EQ(hooks.addScanReportLine, &gf_addScanReportLine);

  // TearDown does not restore this list, so the test puts it back itself.
  const auto saved = g_categoryModels;
  // Indexes 0 and 2 are filled, while 3 and -1 lie just past either end and must give an empty
  // list.
  g_categoryModels = {std::vector<std::string>{"C172"}, {}, std::vector<std::string>{"EC35", "R44"}};
  EXPECT_EQ(hooks.categoryModels(0), std::vector<std::string>{"C172"});
  EXPECT_EQ(hooks.categoryModels(2), (std::vector<std::string>{"EC35", "R44"}));
  EXPECT_TRUE(hooks.categoryModels(3).empty()) << "a list the livery library does not keep";
  EXPECT_TRUE(hooks.categoryModels(-1).empty());
  g_categoryModels = saved;
}

TEST_F(ProgramWiring, UserStandFromTheParkAirportsStands) {
  g_parkAirport.assign("EHAM");
  {
    // Each lock ends with its block, before the calls into the program, so a call that takes the
    // same mutex cannot deadlock.
    std::lock_guard lock(g_parkAirportsMutex);
    g_parkAirports = {ParkAirportEntry{"EHAM", "D4", 52.3086, 4.7639, 0}};
  }
  {
    ParkPosition stand;
    stand.name = "F8";
    stand.lat = 52.31;
    stand.lon = 4.76;
    std::lock_guard lock(g_parkPositionsMutex);
    g_parkPositions = {stand};
  }
  g_userOnGround = true;
  UserAircraftState state;
  // Exactly the position of F8, while the remembered entry still says D4; the last check therefore
  // passes only if the entry was overwritten.
  state.latitude = 52.31;
  state.longitude = 4.76;
  gf_userDataSetReply(ObjectId{1}, state);
  EXPECT_EQ(gf_userStandText(), "F8");

  g_userPositionKnown = true;
  gf_rememberUserStand();
  std::lock_guard lock(g_parkAirportsMutex);
  EXPECT_EQ(g_parkAirports.front().stand, "F8") << "the stand the user is parked at is remembered";
}

TEST_F(ProgramWiring, RefusedDownloadServerIsLoggedOnceTheLogIsOpen) {
  struct Case {
    const char* value;
    const char* logged;
  };
  const Case cases[] = {
      {"http://downloads.example.net/", "KESTROVE_DOWNLOAD_BASE refused"},
      {"http://127.0.0.1:8080/", "download server: http://127.0.0.1:8080/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ::setenv(kDownloadBaseVariable, c.value, 1);
    gf_initDownloads();  // as main does, before the log is open
    {
      test::CapturedLog log;
      // SetUp has already bound the services, but before the variable was set; this second call is
      // the one whose log lines are captured.
      gf_bindProgramServices();
      EXPECT_NE(log.text().find(c.logged), std::string::npos);
    }
    ::unsetenv(kDownloadBaseVariable);
    gf_endDownloads();
  }
  // The variable is unset by now, so the address of the last row does not stay behind for later
  // tests.
  gf_initDownloadBase();
}

}  // namespace
}  // namespace kvt
