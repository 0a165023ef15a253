// The matcher's own lists against the structures they are built from: the similar-type step gives the
// titles the airline's lookups of its shuffled similar types give (also for long types and long
// lists), titles shared by two liveries are special and FSLTL in every list, and emptied similar-type
// maps leave the matcher nothing to read.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>

#include "tests/liveries/livery_fixture.h"

namespace kvt {
namespace {

using test::gf_livery;

AircraftPerfData lf_flight(const std::string& airline, const std::string& type, bool cargo = false) {
  return test::gf_flight(airline, type, "LST1", {}, cargo);
}

class MatchListsTest : public test::LiveryTest {
 protected:
  void SetUp() override {
    LiveryTest::SetUp();
    g_logKey.assign(false);
    g_matchingDepth.assign(3);
  }
  void TearDown() override {
    g_randomKey.assign(true);
    g_matchingDepth.assign(4);
    LiveryTest::TearDown();
  }
};

// With RANDOM on, each seed gives the title that the public look-ups give: the stored list shuffled
// (gf_similarModelsOfAirline), then the airline's lists of each type in that order. The stored list
// is put back between the two runs, as both shuffle it.
TEST_F(MatchListsTest, SimilarTypeStepGivesTheTitlesOfTheAirlinesLookups) {
  struct Row {
    const char* name;
    std::vector<std::string> group;  // the first type is the flight's, which the airline lacks
    std::vector<std::string> has;    // the similar types the airline has liveries of
  };
  const std::vector<Row> rows = {
      {"one similar type", {"A20N", "A321"}, {"A321"}},
      {"more similar types than the entry holds",
       {"A20N", "A319", "A321", "B38M", "B738", "C919"},
       {"A319", "A321", "B38M", "B738", "C919"}},
      {"types longer than four characters", {"A20N", "A321NEO", "B737MAX", "A319"}, {"A321NEO", "B737MAX", "A319"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_largeModels.insert(row.group.begin(), row.group.end());
    g_validModels.insert(row.group.begin(), row.group.end());
    g_similarGroups = {row.group};
    std::vector<LiveryData> liveries;
    for (const std::string& type : row.has) {
      for (int i = 0; i < 3; ++i) liveries.push_back(gf_livery("SKW", type, fmt::format("SKW {} {}", type, i)));
      liveries.push_back(gf_livery("SKW", type, fmt::format("SKW {} cargo", type), "", true));
    }
    // Another airline has the other types of the group, so that every type of the group has a livery.
    for (const std::string& type : row.group)
      if (type != row.group.front()) liveries.push_back(gf_livery("OTH", type, "OTH " + type));
    rebuild(std::move(liveries));
    const std::string& type = row.group.front();
    ASSERT_TRUE(g_airlineSimilarModels.contains("SKW"));
    TypeList& stored = g_airlineSimilarModels.at("SKW").at(type);
    ASSERT_EQ(stored.size(), row.has.size());
    g_randomKey.assign(true);
    std::set<std::string> seen;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
      for (const bool cargo : {false, true}) {
        const TypeList before = stored;
        gf_seedThreadRandom(seed);
        AircraftPerfData matched = lf_flight("SKW", type, cargo);
        const auto similarCount = g_matchStepCounts[2].load();
        matchLivery(matched);
        EXPECT_EQ(g_matchStepCounts[2].load(), similarCount + 1) << "seed " << seed;
        const TypeList after = stored;

        stored = before;
        gf_seedThreadRandom(seed);
        AircraftPerfData expected = lf_flight("SKW", type, cargo);
        for (const std::string& similar : gf_similarModelsOfAirline("SKW", type))
          if (matchAirlineModel(expected, "SKW", similar)) break;
        EXPECT_EQ(matched.liveryTitle, expected.liveryTitle) << "seed " << seed << " cargo " << cargo;
        EXPECT_EQ(stored, after) << "the same shuffle";
        seen.emplace(matched.liveryTitle);
      }
    }
    // The seeds reach more than one type's titles, when there are several.
    EXPECT_GT(seen.size(), row.has.size() > 1 ? 4u : 3u);
  }
}

TEST_F(MatchListsTest, TitlesSharedByTwoLiveriesAreSpecialAndFsltlInEveryList) {
  // The lists are in title order, so with RANDOM off the shared title is each list's first.
  rebuild({gf_livery("DAL", "A321", "A shared FSLTL_ title"), gf_livery("DAL", "A321", "DAL A321"),
           gf_livery("SKW", "A321", "A shared FSLTL_ title"), gf_livery("SKW", "A321", "SKW A321"),
           gf_livery("ZZZ", "C172", "A shared C172"), gf_livery("OTH", "C172", "A shared C172"),
           gf_livery("OTH", "C172", "OTH C172")});
  g_randomKey.assign(false);
  g_matchingDepth.assign(4);
  struct Row {
    const char* airline;
    const char* type;
    const char* unmarked;  // the title before the shared one is special
    const char* marked;    // and after
    bool fsltl;            // of the title before
  };
  const std::vector<Row> rows = {
      {"DAL", "A321", "A shared FSLTL_ title", "DAL A321", true},
      {"SKW", "A321", "A shared FSLTL_ title", "SKW A321", true},
      // A light type without the airline's livery: the generic airline's, then any airline's.
      {"PVT", "C172", "A shared C172", "OTH C172", false},
  };
  const auto match = [](const Row& row) {
    AircraftPerfData record = lf_flight(row.airline, row.type);
    matchLivery(record);
    return record;
  };
  for (const Row& row : rows) {
    const AircraftPerfData record = match(row);
    EXPECT_EQ(record.liveryTitle, row.unmarked) << row.airline;
    EXPECT_EQ(record.fsltl, row.fsltl ? 1 : 0) << row.airline;
    EXPECT_EQ(lf_findLiveryTitle(record.liveryTitle).data(), record.liveryTitle.data()) << "the indexed text";
  }
  for (const char* shared : {"A shared FSLTL_ title", "A shared C172"}) gf_addSpecialLivery(shared);
  for (const Row& row : rows) {
    const AircraftPerfData record = match(row);
    if (std::string_view(row.airline) == "PVT") {
      // The generic airline has only the special title: any airline's list gives the other.
      EXPECT_EQ(record.liveryTitle, row.marked);
      EXPECT_EQ(g_matchStepCounts[4].load(), 1);
      continue;
    }
    EXPECT_EQ(record.liveryTitle, row.marked) << row.airline;
    EXPECT_EQ(record.fsltl, 0) << row.airline;
  }
}

TEST_F(MatchListsTest, EmptiedSimilarTypeMapsLeaveTheSimilarStepNothingToRead) {
  rebuild({gf_livery("SKW", "A321", "SKW A321"), gf_livery("OTH", "A20N", "OTH A20N")});
  AircraftPerfData before = lf_flight("SKW", "A20N");
  matchLivery(before);
  ASSERT_EQ(before.liveryTitle, "SKW A321");
  g_airlineSimilarModels.clear();
  AircraftPerfData after = lf_flight("SKW", "A20N");
  matchLivery(after);
  EXPECT_TRUE(after.liveryTitle.empty()) << after.liveryTitle;
}

}  // namespace
}  // namespace kvt
