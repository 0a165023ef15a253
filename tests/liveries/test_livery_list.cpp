// Livery records, their order, the priority filter, sort and repeats, the scan reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "liveries/livery_list.h"
#include "tests/liveries/scan_fixture.h"

namespace kvt {
namespace {

using test::LiveryEnv;

// The values are passed on by position, so they depend on the order in which LiveryData takes
// them. The defaults leave code and priority out of play where a row does not need them.
LiveryData lf_rec(std::string airline, std::string type, std::string title, std::string code = "", int priority = 0,
                  bool cargo = false) {
  return LiveryData{std::move(airline), std::move(type), std::move(title), std::move(code), priority, cargo};
}

// The order compares airline, type, registration code, title and then cargo, with passenger first.
// The code comes before the title: title z without a code sorts before title a with G-AAAA.
// Priority takes no part, so records with priorities 1 and 5 count as equal.
TEST(LiveryList, OrderAndEquality) {
  struct Row {
    LiveryData a, b;
    bool less, greater, equal;
  };
  const std::vector<Row> rows = {
      {lf_rec("AAL", "B738", "x"), lf_rec("BAW", "A320", "a"), true, false, false},
      {lf_rec("AA", "B738", "x"), lf_rec("AAL", "A320", "a"), true, false, false},
      {lf_rec("BAW", "A320", "z"), lf_rec("BAW", "B738", "a"), true, false, false},
      {lf_rec("BAW", "A320", "z"), lf_rec("BAW", "A320", "a", "G-AAAA"), true, false, false},
      {lf_rec("BAW", "A320", "z", "G-AAAA"), lf_rec("BAW", "A320", "a", "G-AAAB"), true, false, false},
      {lf_rec("BAW", "A320", "b", "G-AAAA"), lf_rec("BAW", "A320", "a", "G-AAAA"), false, true, false},
      {lf_rec("BAW", "A320", "a"), lf_rec("BAW", "A320", "b"), true, false, false},
      {lf_rec("BAW", "A320", "a", "", 0, false), lf_rec("BAW", "A320", "a", "", 0, true), true, false, false},
      {lf_rec("BAW", "A320", "a", "", 1), lf_rec("BAW", "A320", "a", "", 5), false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.a.title + " " + r.b.title);
    EXPECT_EQ(r.a < r.b, r.less);
    // Asking in the other direction as well shows that at most one of the two holds, and neither
    // for equal records.
    EXPECT_EQ(r.b < r.a, r.greater);
    EXPECT_EQ(r.a == r.b, r.equal);
  }
}

TEST(LiveryList, UniqueTitlesAreRegisteredOnce) {
  LiveryEnv env;
  EXPECT_EQ(gf_makeLivery(1, "SKW", "A20N", true, "T", "D-ABCD", true).title, "T");
  // The last argument asks for a unique title. T is taken by the first call, so this one returns a
  // blank record in which even the cargo flag passed as true is off.
  const LiveryData refused = gf_makeLivery(2, "AAL", "A20N", true, "T", "D-ABCE", true);
  EXPECT_TRUE(refused.title.empty() && refused.airline.empty() && refused.regcode.empty() && !refused.cargo);
  // Without the request for a unique title the same text is accepted, and it is not registered a
  // second time.
  EXPECT_EQ(gf_makeLivery(2, "AAL", "A20N", false, "T", "", false).airline, "AAL");
  EXPECT_EQ(g_liveryTitles.size(), 1u);
}

// A lower number is the better priority, judged for each pair of airline and type. BAW B738 has 1
// as its best, so b2 and b2x go while b1 and b1y both stay. a2 stays although it also has 2,
// because nothing better exists for BAW A320.
TEST(LiveryList, PriorityFilterKeepsTheBestFolderOfEachAirlineAndType) {
  LiveryEnv env;
  std::list<LiveryData> list;
  // The worse record comes first, so nothing can be decided until the best number of the pair is
  // known.
  list.push_back(lf_rec("BAW", "B738", "b2", "", 2));
  list.push_back(lf_rec("BAW", "B738", "b1", "", 1));
  list.push_back(lf_rec("BAW", "A320", "a2", "", 2));
  list.push_back(lf_rec("BAW", "B738", "b2x", "", 2));
  list.push_back(lf_rec("BAW", "B738", "b1y", "", 1));
  list.push_back(lf_rec("PV", "C1", "small", "", 3));
  list.push_back(lf_rec("PV", "C1", "smaller", "", 2));
  list.push_back(lf_rec("LONGER", "TYPE5", "long", "", 4));
  list.push_back(lf_rec("LONGER", "TYPE5", "longer", "", 3));
  EXPECT_EQ(gf_removeLiveriesSkippedOnPriority(list), 4u);
  std::vector<std::string> kept;
  for (const LiveryData& r : list) kept.push_back(r.title);
  // The survivors keep their order in the list.
  EXPECT_EQ(kept, (std::vector<std::string>{"b1", "a2", "b1y", "smaller", "longer"}));
  // The report pads the airline to three characters and the type to four so that the columns line
  // up. Longer names such as LONGER and TYPE5 are not cut.
  EXPECT_EQ(
      gf_reportLines(ScanReport::SkippedOnPriority),
      (std::vector<std::string>{"BAW B738 \"b2\"", "BAW B738 \"b2x\"", "PV  C1   \"small\"", "LONGER TYPE5 \"long\""}));
}

// Of equal records the one that came first in the list stays, whatever its priority: title c keeps
// priority 2 although a later repeat has 1. A caller that wants the better folder must run the
// priority filter before this.
TEST(LiveryList, SortGroupsAirlinesAndRemovesRepeats) {
  std::list<LiveryData> list;
  list.push_back(lf_rec("SKW", "A20N", "c", "D-B", 2));
  list.push_back(lf_rec("AAL", "B738", "x", "", 1));
  list.push_back(lf_rec("SKW", "A20N", "a", "", 1, true));
  list.push_back(lf_rec("SKW", "A20N", "c", "D-B", 1));
  list.push_back(lf_rec("SKW", "A20N", "a", "", 3, false));
  list.push_back(lf_rec("SKW", "A20N", "a", "", 2, true));
  gf_sortAndRemoveRepeats(list);
  std::vector<std::string> got;
  for (const LiveryData& r : list)
    got.push_back(r.airline + r.type + r.title + r.regcode + (r.cargo ? "c" : "p") + std::to_string(r.priority));
  EXPECT_EQ(got, (std::vector<std::string>{"AALB738xp1", "SKWA20Nap3", "SKWA20Nac1", "SKWA20NcD-Bp2"}));
}

// The list's stable sort (and the sort that removes repeats) against std::stable_sort (and
// std::unique) of the same records: equal in order and, among equivalent records (the priority tells
// them apart), in their order before the sort; of a list in random order and of one nearly in order. The shapes
// cover what the sort keys do not hold whole: airlines and types beyond eight bytes, zero bytes,
// bytes above 0x7F, one long shared beginning.
TEST(LiveryList, StableSortEqualsTheStandardStableSort) {
  // The airlines and types are pools from which the records are drawn at random.
  struct Shape {
    std::string name;
    std::vector<std::string> airlines, types;
    bool presorted = false;
  };
  // Texts with a zero byte are given their length, as a plain literal would end at the zero and
  // make "A\0" the same as "A". LONGAIRL and TYPE_LON are exactly eight bytes long and are the
  // beginning of the longer names beside them.
  const std::vector<Shape> shapes = {
      {"icao codes", {"AAL", "BAW", "SKW", "ZZZ", "PVT"}, {"A20N", "B738", "C172"}},
      {"long airlines", {"LONGAIRLINE1", "LONGAIRLINE2", "LONGAIRLINE", "LONGAIRL"}, {"B738", "B73"}},
      {"long types", {"BAW", "BA"}, {"TYPE_LONGER_1", "TYPE_LONGER_", "TYPE_LON", "T"}},
      {"zero and high bytes",
       {"A", std::string("A\0", 2), std::string("A\0B", 3), "A\xC3\xA9", "", "\xFF"},
       {std::string("B\0", 2), "B", "\x80"}},
      {"in order", {"AAL", "BAW"}, {"A20N", "B738"}, true},
  };
  // The fixed seed lets a failure be repeated. All shapes draw from this one generator, so a shape
  // added in front changes the records of those after it.
  std::mt19937 rng(7);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::vector<LiveryData> records;
    for (int i = 0; i < 3000; ++i) {
      // About a third of the records have no code and the rest share twenty codes. With so few
      // values many records turn out equal, which both the stability check and the removal of
      // repeats need.
      const std::string code = rng() % 3 == 0 ? "" : "D-A" + std::to_string(rng() % 20);
      // The running number goes in as the priority. The order ignores it, so it marks where each
      // record stood without influencing the sort.
      records.push_back(lf_rec(shape.airlines[rng() % shape.airlines.size()], shape.types[rng() % shape.types.size()],
                               "title " + std::to_string(rng() % 30), code, i, rng() % 2 == 0));
    }
    if (shape.presorted) std::stable_sort(records.begin(), records.end());
    // Also a list in order but for a few records changed afterwards, as the scan's conversions leave it.
    std::vector<LiveryData> nearly = records;
    std::stable_sort(nearly.begin(), nearly.end());
    // Changes the airline of every 97th record, 31 of the 3000, after the sort, so that those may
    // stand in the wrong place while the rest is in order.
    for (std::size_t k = 0; k < nearly.size(); k += 97)
      nearly[k].airline = shape.airlines[rng() % shape.airlines.size()];
    for (const std::vector<LiveryData>* input : {&records, &nearly}) {
      std::vector<LiveryData> expected = *input;
      std::stable_sort(expected.begin(), expected.end());
      std::list<LiveryData> sorted(input->begin(), input->end());
      gf_stableSortLiveries(sorted);
      // A separate list from the same input, so that the removal of repeats does its own sort and
      // does not profit from the one above.
      std::list<LiveryData> unique(input->begin(), input->end());
      gf_sortAndRemoveRepeats(unique);
      // The sizes must agree before the loop uses its counter as an index into the expected
      // records.
      ASSERT_EQ(sorted.size(), expected.size());
      std::size_t i = 0;
      for (const LiveryData& r : sorted) {
        // Equality alone would accept equal records in swapped order. The priority makes such a
        // swap visible.
        ASSERT_TRUE(r == expected[i] && r.priority == expected[i].priority) << "at " << i;
        ++i;
      }
      // std::unique keeps the first of neighbouring equals, which is enough because the records
      // are sorted. This shortens the expected records, so it has to come after the comparison of
      // the plain sort.
      expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
      ASSERT_EQ(unique.size(), expected.size());
      i = 0;
      for (const LiveryData& r : unique) {
        ASSERT_TRUE(r == expected[i] && r.priority == expected[i].priority) << "repeats removed, at " << i;
        ++i;
      }
    }
  }
}

// One scan outcome: the lines reported, the complete log they must lead to and the files with
// their content. A row whose files are under both folders would have to name one of the error
// files first, as the check of the errors folder looks at the first entry.
struct ReportRow {
  std::string name;
  std::vector<std::pair<ScanReport, std::string>> lines;
  std::vector<std::string> log;                            // expected log lines, in order
  std::vector<std::pair<std::string, std::string>> files;  // relative path, content
  // False takes the info folder away before the report is made.
  bool infoFolder = true;
};

TEST(ScanReports, FilesAndSummaries) {
  // The path type joins the folders with the platform's own separator, so the expected texts match
  // the logged ones on each system.
  const std::string e = (std::filesystem::path("output") / "errors").string() + "/";
  const std::string i = (std::filesystem::path("output") / "info").string() + "/";
  // Invalid models, invalid cfg files and empty cfg files are sorted when written: b, a becomes a,
  // b. Fixes and conversions keep the order in which they were added, so 2 stays before 1. The log
  // has a heading for information even when there is none.
  const std::vector<ReportRow> rows = {
      {"nothing", {}, {"", "No errors", "", "Information:"}, {}},
      {"one airline",
       {{ScanReport::InvalidAirlines, "XYZ line"}},
       {"", "Errors:", "1 invalid airline code, see " + e + "InvalidAirlineCodes.txt", "", "Information:"},
       {{e + "InvalidAirlineCodes.txt", "XYZ line\n"}}},
      {"two models sorted, fixes in order",
       {{ScanReport::InvalidModels, "b"},
        {ScanReport::InvalidModels, "a"},
        {ScanReport::Fixes, "2"},
        {ScanReport::Fixes, "1"}},
       {"", "Errors:", "2 invalid model codes, see " + e + "InvalidAircraftCodes.txt",
        "2 code fixes, see " + e + "Fixes.txt", "", "Information:"},
       {{e + "InvalidAircraftCodes.txt", "a\nb\n"}, {e + "Fixes.txt", "2\n1\n"}}},
      {"cfg files and sections",
       {{ScanReport::InvalidCfgFiles, "z"}, {ScanReport::InvalidCfgFiles, "y"}, {ScanReport::IncompleteFltsims, "s"}},
       {"", "Errors:", "2 invalid aircraft.cfg files, see " + e + "InvalidAircraftCfgFiles.txt",
        "1 incomplete [fltsim.x] sections, see " + e + "IncompleFltsimSections.txt", "", "Information:"},
       {{e + "InvalidAircraftCfgFiles.txt", "y\nz\n"}, {e + "IncompleFltsimSections.txt", "s\n"}}},
      {"information",
       {{ScanReport::EmptyCfgFiles, "q"},
        {ScanReport::EmptyCfgFiles, "p"},
        {ScanReport::Conversions, "2"},
        {ScanReport::Conversions, "1"},
        {ScanReport::SkippedOnPriority, "s"}},
       {"", "No errors", "",
        "Information:", "2 empty aircraft.cfg files, see " + i + "AircraftCfgWithNoFltsimSection.txt",
        "2 liveries updated with real live data from dbase, see " + i + "AirlineModelConversions.txt",
        "1 liverie skipped on priority, see " + i + "LiveriesSkippedOnPriority.txt"},
       {{i + "AircraftCfgWithNoFltsimSection.txt", "p\nq\n"},
        {i + "AirlineModelConversions.txt", "2\n1\n"},
        {i + "LiveriesSkippedOnPriority.txt", "s\n"}}},
      {"two skipped, no info folder",
       {{ScanReport::SkippedOnPriority, "b"}, {ScanReport::SkippedOnPriority, "a"}},
       {"", "No errors", "",
        "Information:", "2 liveries skipped on priority, see " + i + "LiveriesSkippedOnPriority.txt"},
       {},
       false},
  };
  for (const ReportRow& row : rows) {
    // Report lines pile up until they are cleared, and the whole log is compared, so rows must not
    // share an environment.
    LiveryEnv env;
    SCOPED_TRACE(row.name);
    // The summary line is expected even without the folder. The row lists no files, so it makes no
    // claim about what is on disk.
    if (!row.infoFolder) std::filesystem::remove_all(env / "output/info");
    for (const auto& [report, line] : row.lines) gf_addReportLine(report, line);
    gf_reportScanResults();
    EXPECT_EQ(env.logLines(), row.log);
    // The errors folder must not exist unless there is an error to write.
    EXPECT_EQ(std::filesystem::exists(env / "output/errors"), !row.files.empty() && row.files[0].first.starts_with(e));
    for (const auto& [file, content] : row.files) EXPECT_EQ(test::gf_readFile(env / file), content) << file;
    // Without reports the info folder exists but gets no files. The row that removed it is left
    // out, since asking whether a missing folder is empty throws.
    if (row.files.empty() && row.infoFolder) {
      EXPECT_TRUE(std::filesystem::is_empty(env / "output/info"));
    }
  }
}

// A report file that cannot be written is said so, not summarised as written.
TEST(ScanReports, UnwritableFileIsLoggedNotSummarised) {
  LiveryEnv env;
  // Opening a folder for writing as a file fails whatever rights the user has, so the failure does
  // not depend on permissions.
  std::filesystem::create_directories(env / "output/errors/Fixes.txt");  // a folder in the file's place
  gf_addFix("f");
  gf_reportScanResults();
  EXPECT_TRUE(
      env.logHas("===> could not write " + (std::filesystem::path("output") / "errors" / "Fixes.txt").string()));
  EXPECT_EQ(env.logText().find("code fixes, see"), std::string::npos);
}

// The reports and the registered titles are emptied by the same call, so a new scan can use the
// titles of the last one again.
TEST(ScanReports, ClearEmptiesListsAndTitles) {
  LiveryEnv env;
  gf_addFix("f");
  gf_addInvalidModelCode("XX", "p");
  (void)gf_makeLivery(1, "SKW", "A20N", false, "T", "", true);
  gf_clearScanReports();
  EXPECT_TRUE(gf_reportLines(ScanReport::Fixes).empty() && gf_reportLines(ScanReport::InvalidModels).empty());
  // T was registered before the clearing. Had it stayed so, this call would return a record with
  // an empty title.
  EXPECT_FALSE(gf_makeLivery(1, "SKW", "A20N", false, "T", "", true).title.empty());
}

}  // namespace
}  // namespace kvt
