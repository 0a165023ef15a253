// What the reference data answers before the program installs its neighbours: an installation without
// liveries and without airport files.
#include <gtest/gtest.h>

#include "core/settings_keys.h"
#include "refdata/airport_list.h"
#include "refdata/dbase.h"
#include "refdata/lookups.h"
#include "refdata/neighbour_hooks.h"
#include "refdata/publisher.h"
#include "tests/refdata/fake_neighbours.h"
#include "tests/support/program_folder_test.h"

namespace kvt {
namespace {

// The tables and hooks are globals shared by all tests of the process, so what an earlier test
// left is cleared before the defaults are tested.
class NoNeighboursTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    g_dbaseTables = DbaseTables{};
    gf_resetAirportsForTest();
    g_similarModels.clear();
    g_airlineSimilarModels.clear();
    // An empty set of hooks puts the defaults in force, whatever was installed before.
    gf_setNeighbourHooks({});
  }
  void TearDown() override {
    gf_resetAirportsForTest();
    g_similarModels.clear();
    ProgramFolderTest::TearDown();
  }
};

TEST_F(NoNeighboursTest, EveryHookAnswersAsNothingInstalled) {
  const NeighbourHooks& hooks = gf_neighbourHooks();
  EXPECT_FALSE(hooks.modelHasLivery("A320"));
  EXPECT_FALSE(hooks.airlineHasModel("DLH", "A320"));
  EXPECT_TRUE(hooks.airlinePrefixes().empty());
  for (int list = 0; list < kCategoryModelLists; ++list) EXPECT_TRUE(hooks.categoryModels(list).empty()) << list;
  // A value set beforehand shows that the default leaves the output parameter alone.
  std::string stand = "kept";
  EXPECT_EQ(hooks.closestStandDistance(Airport{"EHAM", "AMS", 52.3, 4.76, 0}, GeoPoint{52.3, 4.76}, stand),
            kNoStandDistanceNm);
  EXPECT_EQ(stand, "kept");
  EXPECT_NO_THROW(hooks.addScanReportLine("a line nobody keeps"));
}

TEST_F(NoNeighboursTest, LookupsWorkWithoutLiveriesOrAirportFiles) {
  // Both types form a group, but the default hook denies a livery to each, so the build drops them
  // and logs a count of 0.
  g_similarGroups = {{"A320", "A319"}};
  gf_buildSimilarModels();
  EXPECT_TRUE(g_similarModels.empty()) << "no member of the group has a livery";
  EXPECT_TRUE(logHas("0 similar model definitions"));
  EXPECT_EQ(gf_substituteModels("C172"), TypeList{}) << "a type of category 0, but no category list";

  // The second airport lies 0.01 degrees of latitude away, about 0.6 nautical miles, and the first
  // at the very point searched. Neither has a stand distance, so the distance to the airport
  // itself decides.
  g_airports = {Airport{"AAAA", "", 0.0, 0.0, 0}, Airport{"BBBB", "", 0.01, 0.0, 0}};
  const auto found = gf_closestAirport(GeoPoint{0.0, 0.0});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->code, "AAAA") << "without stands the nearest airport wins";
  EXPECT_NO_THROW(gf_findPublisher(at("Community/pkg/scenery.bgl").string()));
}

TEST_F(NoNeighboursTest, PartialInstallKeepsTheOtherDefaultsAndAResetRemovesIt) {
  NeighbourHooks hooks;
  // Just this one member is filled. The others stay empty, and installing must replace them with
  // defaults, as calling an empty std::function throws.
  hooks.modelHasLivery = [](const std::string& type) { return type == "A320"; };
  gf_setNeighbourHooks(hooks);
  EXPECT_TRUE(gf_neighbourHooks().modelHasLivery("A320"));
  EXPECT_TRUE(gf_neighbourHooks().airlinePrefixes().empty()) << "not installed: its default";

  test::gf_resetFakeNeighbours();
  test::gf_fakeNeighbours().typesWithLiveries = {"B738"};
  EXPECT_TRUE(gf_neighbourHooks().modelHasLivery("B738"));
  // After the removal the default answers again, so B738 loses the livery the fake gave it.
  test::gf_removeFakeNeighbours();
  EXPECT_FALSE(gf_neighbourHooks().modelHasLivery("B738"));
}

}  // namespace
}  // namespace kvt
