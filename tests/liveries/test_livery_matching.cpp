// The livery matcher on a fixed small index: every match step at every depth, cargo and private
// flights, special liveries (also with seeded random picks), titles the simulator refused, the static
// matcher and the summary's text.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>

#include "tests/liveries/livery_fixture.h"

namespace kvt {
namespace {

using test::gf_livery;

// Runs the live matcher, the static matcher and the summary against twelve liveries, few enough to
// work out the expected titles by hand. SetUp builds the index with the random pick off, so a
// lookup gives its first title that is not special. The table-driven tests set the depth for each
// row, match a copy or a fresh record, and then check the title, the FSLTL flag and the log. The
// step counters are shared global state: tests compare them before and after a call, or expect the
// values that their own matches add up to.
class MatchingTest : public test::LiveryTest {
 protected:
  void SetUp() override {
    LiveryTest::SetUp();
    g_rotorcraftModels = {"EC35", "H135"};
    g_similarGroups = {{"A20N", "A321"}, {"EC35", "H135"}};
    // The two records differ in the operator code. G-REG01 names SKW and leads to that airline's
    // liveries, while X-RECX has none and gives no match at depth 2, although OTH, its airline,
    // has an A321.
    g_dbaseRecords["G-REG01"] = RegInfo{"SKW", "A20N", "SKW", false};
    g_dbaseRecords["X-RECX"] = RegInfo{"OTH", "A321", "", false};
    // The special livery is named by a user file with one code.
    writeFile("input/my_regcodes/special.txt", "S-A20N-a;X-SPEC1\n");
    build({
        gf_livery("OTH", "A321", "O-A321", "N-54321"),
        gf_livery("OTH", "B738", "FSLTL_B738_OTH"),
        gf_livery("OTH", "B744", "Big FSLTL_B744 OTH"),
        gf_livery("OTH", "EC35", "H-EC35"),
        gf_livery("OTH", "H135", "H-H135-c", "", true),
        gf_livery("PVT", "C172", "P-C172", "N12345"),
        gf_livery("SKW", "A20N", "S-A20N-a"),
        gf_livery("SKW", "A20N", "S-A20N-b", "D-ABCD"),
        gf_livery("SKW", "A20N", "S-A20N-c", "", true),
        gf_livery("SKW", "B738", "S-B738"),
        gf_livery("ZZZ", "A20N", "G-A20N"),
        gf_livery("ZZZ", "C172", "G-C172"),
    });
    // Many expected titles depend on S-A20N-a being skipped, as it would otherwise come first in
    // title order. Without this check, a user file that was not read would show up as a row of
    // unrelated failures.
    ASSERT_TRUE(gf_isSpecialLivery("S-A20N-a"));
    g_randomKey.assign(false);
  }

  static AircraftPerfData flight(const std::string& airline, const std::string& type, const std::string& reg = {},
                                 bool cargo = false) {
    return test::gf_flight(airline, type, "TST123", reg, cargo);
  }
  // Takes a copy of the counters, with step n at index n - 1, so that two moments can be compared
  // as whole arrays.
  static std::array<std::int64_t, kMatchSteps> counts() {
    std::array<std::int64_t, kMatchSteps> c{};
    for (int i = 0; i < kMatchSteps; ++i)
      c[static_cast<std::size_t>(i)] = g_matchStepCounts[static_cast<std::size_t>(i)].load();
    return c;
  }
};

TEST_F(MatchingTest, LiveFlightsGoThroughTheStepsUpToTheDepth) {
  struct Row {
    const char* name;
    const char* airline;
    const char* type;
    const char* reg;
    bool cargo;
    int depth;
    std::set<std::string> titles;  // one of these; empty: no livery
    int step;
    bool fsltl;
  };
  // Each row can be traced by hand. For "similar type", SKW has no A321, the group leads to its
  // A20N, S-A20N-a is special, and S-A20N-b is found at step 3. For the cargo EC35, H-EC35 is
  // passed over as a passenger livery, and the search ends at step 6 with the cargo H-H135-c. The
  // step number is not the depth: the private C172 finds its generic livery, step 4, already at
  // depth 2.
  const std::vector<Row> rows = {
      {"registration", "XXX", "B744", "D-ABCD", false, 4, {"S-A20N-b"}, 1, false},
      {"registration without hyphen", "XXX", "B744", "DABCD", false, 4, {"S-A20N-b"}, 1, false},
      {"registration names the special livery", "SKW", "A20N", "XSPEC1", false, 4, {"S-A20N-a"}, 1, false},
      {"N registration only as written", "XXX", "B744", "N54321", false, 4, {}, 0, false},
      {"N registration as written", "XXX", "B744", "N12345", false, 1, {"P-C172"}, 1, false},
      {"depth 1 stops after the registration", "SKW", "A20N", "N999", false, 1, {}, 0, false},
      {"airline and type, first not special", "SKW", "A20N", "", false, 2, {"S-A20N-b"}, 2, false},
      {"cargo airline and type", "SKW", "A20N", "", true, 2, {"S-A20N-c"}, 2, false},
      {"cargo falls back to pax", "SKW", "B738", "", true, 2, {"S-B738"}, 2, false},
      {"registration's airline", "XXX", "A20N", "G-REG01", false, 2, {"S-A20N-b"}, 2, false},
      {"registration without operator", "XXX", "A321", "X-RECX", false, 2, {}, 0, false},
      {"no airline: no airline lookups", "", "A20N", "G-REG01", false, 3, {}, 0, false},
      {"similar type", "SKW", "A321", "", false, 3, {"S-A20N-b"}, 3, false},
      {"similar type needs depth 3", "SKW", "A321", "", false, 2, {}, 0, false},
      {"generic at depth 4", "XXX", "A20N", "", false, 4, {"G-A20N"}, 4, false},
      {"large aircraft stop at depth 3", "XXX", "A20N", "", false, 3, {}, 0, false},
      {"private tries generic first", "PVT", "C172", "", false, 2, {"G-C172"}, 4, false},
      {"light aircraft generic", "XXX", "C172", "", false, 3, {"G-C172"}, 4, false},
      {"any airline of the type", "XXX", "EC35", "", false, 3, {"H-EC35"}, 5, false},
      {"cargo finds no pax livery of the type", "XXX", "EC35", "", true, 4, {"H-H135-c"}, 6, false},
      {"category list substitute", "XXX", "C152", "", false, 4, {"G-C172", "P-C172"}, 6, false},
      {"FSLTL at the start", "OTH", "B738", "", false, 2, {"FSLTL_B738_OTH"}, 2, true},
      {"FSLTL in the middle", "OTH", "B744", "", false, 2, {"Big FSLTL_B744 OTH"}, 2, true},
      {"no FSLTL", "SKW", "B738", "", false, 2, {"S-B738"}, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_matchingDepth.assign(row.depth);
    AircraftPerfData record = flight(row.airline, row.type, row.reg, row.cargo);
    record.fsltl = row.fsltl ? 0 : 1;  // the matcher sets it either way on a match
    const auto before = counts();
    const auto lines = logLines().size();
    matchLivery(record);
    auto after = counts();
    // A miss must leave no trace: no title, no count and no log line. The row's step is 0 here, so
    // the loop has to go on before the index step - 1 is used.
    if (row.titles.empty()) {
      EXPECT_TRUE(record.liveryTitle.empty()) << record.liveryTitle;
      EXPECT_EQ(after, before);
      EXPECT_EQ(logLines().size(), lines);
      continue;
    }
    // A set rather than one title, as the substitute from the category list may be either of the
    // two C172 liveries.
    EXPECT_TRUE(row.titles.contains(std::string(record.liveryTitle))) << record.liveryTitle;
    // Taking one off the expected step and comparing the whole array proves two things at once:
    // that step was counted exactly once, and no other step was counted.
    --after[static_cast<std::size_t>(row.step - 1)];
    EXPECT_EQ(after, before) << "one count, at step " << row.step;
    EXPECT_EQ(record.fsltl, row.fsltl ? 1 : 0);
    EXPECT_TRUE(logHas(fmt::format("          {} ={}= {}", record.identity.logLine(), row.step, record.liveryTitle)));
    // The title is a view into the indexes, not a copy.
    EXPECT_EQ(lf_findLiveryTitle(record.liveryTitle).data(), record.liveryTitle.data());
  }
}

TEST_F(MatchingTest, WithoutLogNothingIsLoggedButTheStepIsCounted) {
  g_logKey.assign(false);
  const auto lines = logLines().size();
  AircraftPerfData record = flight("SKW", "A20N");
  matchLivery(record);
  EXPECT_EQ(record.liveryTitle, "S-A20N-b");
  EXPECT_EQ(g_matchStepCounts[1].load(), 1);
  EXPECT_EQ(logLines().size(), lines);
}

TEST_F(MatchingTest, RefusedTitleLeavesTheFlightWithoutLivery) {
  g_notCreatedTitles.emplace_back("G-A20N");
  // XXX has no livery and no registration here, so the search gets as far as the generic G-A20N,
  // which is the refused title. The zero counters below show that such a find is not counted as a
  // match.
  AircraftPerfData record = flight("XXX", "A20N");
  record.fsltl = 1;
  matchLivery(record);
  EXPECT_TRUE(record.liveryTitle.empty());
  EXPECT_EQ(record.fsltl, 1) << "untouched";
  EXPECT_EQ(counts(), (std::array<std::int64_t, kMatchSteps>{}));

  // The registration's livery is refused too, although a later step would find another.
  g_notCreatedTitles.emplace_back("S-A20N-b");
  AircraftPerfData byReg = flight("SKW", "A20N", "D-ABCD");
  matchLivery(byReg);
  EXPECT_TRUE(byReg.liveryTitle.empty());
}

TEST_F(MatchingTest, RandomPicksNeverChooseASpecialLiveryAndRepeatWithTheSeed) {
  rebuild({gf_livery("SKW", "A20N", "t1"), gf_livery("SKW", "A20N", "t2"), gf_livery("SKW", "A20N", "t3"),
           gf_livery("SKW", "A20N", "t4"), gf_livery("SKW", "A20N", "t5"), gf_livery("ZZZ", "A20N", "generic")});
  // The special titles sit at the start, in the middle and at the end of the list, so a pick that
  // only steps over one position would be caught. Only t2 and t4 remain.
  for (const char* title : {"t1", "t3", "t5"}) gf_addSpecialLivery(lf_findLiveryTitle(title));
  g_randomKey.assign(true);
  g_logKey.assign(false);
  // Makes n matches in a row with the same flight and keeps the titles in order. A flight without
  // livery adds an empty string, which the last check of this test relies on.
  const auto draw = [](int n) {
    std::vector<std::string> picks;
    for (int i = 0; i < n; ++i) {
      AircraftPerfData record = flight("SKW", "A20N");
      matchLivery(record);
      picks.emplace_back(record.liveryTitle);
    }
    return picks;
  };
  gf_seedThreadRandom(99);
  // A thousand picks make it practically certain that both allowed titles turn up, so the set must
  // equal {t2, t4} and not just be part of it.
  const auto picks = draw(1000);
  const std::set<std::string> seen(picks.begin(), picks.end());
  EXPECT_EQ(seen, (std::set<std::string>{"t2", "t4"}));
  // Only the seed is put back. An equal sequence shows that the first thousand matches left
  // nothing behind that changes later picks.
  gf_seedThreadRandom(99);
  EXPECT_EQ(draw(1000), picks);

  // Every candidate special: that lookup finds nothing and the next step is tried.
  for (const char* title : {"t2", "t4"}) gf_addSpecialLivery(lf_findLiveryTitle(title));
  g_matchingDepth.assign(4);
  EXPECT_EQ(draw(20), std::vector<std::string>(20, "generic"));
  // Depth 2 stops a large aircraft before the generic step, so with all five SKW titles special
  // the flight ends without a livery.
  g_matchingDepth.assign(2);
  EXPECT_EQ(draw(1), std::vector<std::string>{""});
}

TEST_F(MatchingTest, PickWithRandomOffTakesTheFirstNonSpecialCandidate) {
  // The candidates are deliberately not in title order: the pick follows the order of the list it
  // is given, and so takes the second entry after the special first one.
  const TitleViews candidates = {lf_findLiveryTitle("S-A20N-a"), lf_findLiveryTitle("G-A20N"),
                                 lf_findLiveryTitle("S-B738")};
  AircraftPerfData record;
  lf_pickLivery(record, candidates);
  EXPECT_EQ(record.liveryTitle, "G-A20N");
  const TitleViews onlySpecial = {lf_findLiveryTitle("S-A20N-a")};
  // The record still holds G-A20N from the pick before. The empty title afterwards shows that a
  // list with only special liveries clears the old title instead of leaving it.
  lf_pickLivery(record, onlySpecial);
  EXPECT_TRUE(record.liveryTitle.empty());
}

TEST_F(MatchingTest, StaticAircraft) {
  struct Row {
    const char* name;
    AircraftPerfData record;
    const char* preset;  // a title the record has already
    MatchStand stand;
    int depth;
    bool result;
    const char* title;
    const char* line;  // the log line; {log} the record's log columns, {short} its short identification
  };
  // The stand, not the flight, decides between cargo and passenger liveries. The passenger flight
  // on C1 gets S-A20N-c, and the cargo flight on A12 gets S-A20N-b. A title that is already set is
  // kept and logged with "s" in place of a step number. A miss returns false and logs the stand's
  // name, padded to eight characters, with the short identification.
  const std::vector<Row> rows = {
      {"keeps its title",
       flight("SKW", "A20N"),
       "G-C172",
       {"A12", false},
       4,
       true,
       "G-C172",
       "          {log} =s= G-C172"},
      {"registration",
       flight("XXX", "B744", "D-ABCD"),
       nullptr,
       {"A12", true},
       4,
       true,
       "S-A20N-b",
       "          {log} =1= S-A20N-b"},
      {"cargo stand",
       flight("SKW", "A20N"),
       nullptr,
       {"C1", true},
       2,
       true,
       "S-A20N-c",
       "          {log} =2= S-A20N-c"},
      {"pax stand",
       flight("SKW", "A20N", "", true),
       nullptr,
       {"A12", false},
       2,
       true,
       "S-A20N-b",
       "          {log} =2= S-A20N-b"},
      {"no airline: registration's airline",
       flight("", "A20N", "G-REG01"),
       nullptr,
       {"A12", false},
       2,
       true,
       "S-A20N-b",
       "          {log} =2= S-A20N-b"},
      {"depth 1",
       flight("SKW", "A20N"),
       nullptr,
       {"A12", false},
       1,
       false,
       "",
       "A12     : {short} no livery match ..."},
      {"no match",
       flight("XXX", "B77W"),
       nullptr,
       {"B2", false},
       4,
       false,
       "",
       "B2      : {short} no livery match ..."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_matchingDepth.assign(row.depth);
    AircraftPerfData record = row.record;
    // The preset is looked up in the index because the record's title is a view: it has to point
    // at text that outlives the row.
    if (row.preset) record.liveryTitle = lf_findLiveryTitle(row.preset);
    EXPECT_EQ(matchStaticLivery(record, row.stand), row.result);
    EXPECT_EQ(record.liveryTitle, row.title);
    std::string line = row.line;
    // The expected line holds one of the two marks, and the other is simply not found. The texts
    // come from the record itself, so the test does not repeat the layout of the identification.
    for (const auto& [mark, text] : {std::pair<std::string, std::string>{"{log}", record.identity.logLine()},
                                     {"{short}", record.identity.logShort()}}) {
      if (const auto at = line.find(mark); at != std::string::npos) line.replace(at, mark.size(), text);
    }
    EXPECT_TRUE(logHas(line)) << line;
    EXPECT_EQ(record.fsltl, 0);
  }
  EXPECT_EQ(counts(), (std::array<std::int64_t, kMatchSteps>{})) << "static matches are not counted";

  // The depth is still 4 from the last row, so further steps would be allowed. The refused cargo
  // livery nevertheless ends the search, and the passenger liveries of the same airline and type
  // are not tried.
  g_notCreatedTitles.emplace_back("S-A20N-c");
  AircraftPerfData refused = flight("SKW", "A20N");
  EXPECT_FALSE(matchStaticLivery(refused, {"C1", true}));
  EXPECT_TRUE(refused.liveryTitle.empty());
}

TEST_F(MatchingTest, SummaryShowsTheCountersAndTheRefusedLiveries) {
  // Returns only the lines that the call added, by remembering the length of the log beforehand.
  // Lines from SetUp or from earlier matches thus don't disturb the comparison.
  const auto summary = [this] {
    const auto before = logLines().size();
    gf_liveryMatchingSummary();
    const auto lines = logLines();
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
  };
  const std::string banner = std::string(31, '*') + " live traffic livery matching summary " + std::string(31, '*');
  // Guards the test's own text: 31 stars, 38 characters of title and 31 stars make 100, the length
  // of the closing line.
  ASSERT_EQ(banner.size(), 100u);
  const std::string closing(100, '*');
  EXPECT_EQ(summary(), (std::vector<std::string>{"", banner, "Matches at step: ", "  1: 0", "  2: 0", "  3: 0",
                                                 "  4: 0", "  5: 0", "  6: 0", closing, ""}));

  // With LOG off the matches add no lines of their own, while the summary is still expected in
  // full below.
  g_logKey.assign(false);
  // One match by registration, two by airline and type, and one generic give the counts 1, 2 and 1
  // at steps 1, 2 and 4.
  for (AircraftPerfData f :
       {flight("XXX", "B744", "D-ABCD"), flight("SKW", "A20N"), flight("SKW", "B738"), flight("XXX", "A20N")})
    matchLivery(f);
  // Unsorted and with a duplicate on purpose: the summary has to list each entry once and in
  // alphabetical order.
  g_notCreatedTypes = {"B738 SKW", "A20N SKW", "B738 SKW"};
  EXPECT_EQ(summary(), (std::vector<std::string>{
                           "", banner, "Matches at step: ", "  1: 1", "  2: 2", "  3: 0", "  4: 1", "  5: 0", "  6: 0",
                           "", "Could not be created by MSFS:", "  A20N SKW", "  B738 SKW", closing, ""}));
}

}  // namespace
}  // namespace kvt
