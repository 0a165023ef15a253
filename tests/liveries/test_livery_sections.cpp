// Livery sections of ordinary files: one table of section lines and their outcomes.
#include <gtest/gtest.h>

#include "liveries/livery_indexes.h"
#include "liveries/livery_sections.h"
#include "tests/liveries/scan_fixture.h"

namespace kvt {
namespace {

using test::LiveryEnv;

// Feeds made-up sections to gf_processFltsimSection and compares the records it returns, the scan
// report lines and the log with what a table expects. A SectionRow is one section with its
// outcome; the loop puts the header before its lines, runs it in a new LiveryEnv and turns the
// records into text with lf_show. The second test runs two sections in one environment, because a
// title taken by the first has to be refused in the second. Which sections share an environment
// therefore decides the outcome.
struct SectionRow {
  std::string name;
  std::vector<std::string> lines;  // after the header
  std::string type = "A20N";
  // Compared in order, so a row also fixes the sequence in which records come back: "UAL,,AAL"
  // gives AAL before UAL, and "AAL, UAL, AAL" gives two records, not three.
  std::vector<std::string> records;  // "airline/title/regcode[/cargo]"
  // The whole expected report, not an extract: a row that leaves this out demands that the report
  // stays empty. The same holds for the two lists below.
  std::vector<std::string> incomplete = {};
  std::vector<std::string> invalidAirlines = {};
  std::vector<std::string> fixes = {};
  // Empty means that the log is not searched for a line; its size is still checked.
  std::string logLine = "";
  // The value for g_suppressStub. It comes last, so a row that wants false has to fill in the
  // members before it, as the one for Y-STUB does.
  bool stub = true;
};

// Keeps empty places visible: SKW, N, no code and cargo give "SKW/N//cargo". Priority and type are
// left out, so the table cannot notice a wrong one; the second test checks those two.
std::string lf_show(const LiveryData& r) {
  return r.airline + "/" + r.title + "/" + r.regcode + (r.cargo ? "/cargo" : "");
}

TEST(LiverySections, OutcomeOfASection) {
  const std::string h = "[fltsim.0]";
  const std::string f = "fold";
  // Some rows differ in one detail that turns the outcome. A second "atc_id=D-ABCE" refuses the
  // section, but "atc_id =D-ABCE", with a blank before the sign, is passed over and the first code
  // stays. A comment naming icao_airline counts as a second key when another key follows it, but
  // not when just an empty line does. An unusable atc_id does not cost the livery: its record
  // comes back with an empty regcode.
  const std::vector<SectionRow> rows = {
      {"plain", {"title = \"T1\"", "icao_airline = SKW", "atc_id = D-ABCD"}, "A20N", {"SKW/T1/D-ABCD"}},
      {"two airlines", {"title=T2", "icao_airline = \"AAL, UAL, AAL\""}, "A20N", {"AAL/T2/", "UAL/T2/"}},
      {"empty part",
       {"title=T3", "icao_airline = UAL,,AAL"},
       "A20N",
       {"AAL/T3/", "UAL/T3/"},
       {},
       {"             in p " + h}},
      {"generic", {"title=T4", "icao_airline = ZZZZ", "atc_id = D-ABCE"}, "A20N", {"ZZZ/T4/"}},
      {"x cut", {"title=T5", "icao_airline = SKWX"}, "A20N", {"SKW/T5/"}},
      {"c cut", {"title=T5c", "icao_airline = SKWC"}, "A20N", {"SKW/T5c/"}},
      {"pvt fix",
       {"title=T6", "icao_airline = GOVX1"},
       "A20N",
       {"PVT/T6/"},
       {},
       {},
       {"Fix: GOVX1 found in p changed into PVT"}},
      {"gov fix",
       {"title=T6g", "icao_airline = GOV"},
       "A20N",
       {"PVT/T6g/"},
       {},
       {},
       {"Fix: GOV found in p changed into PVT"}},
      {"unknown", {"title=T7", "icao_airline = XYZ"}, "A20N", {}, {}, {"XYZ          in p " + h}},
      {"light private", {"title=T8"}, "C172", {"PVT/T8/"}},
      {"heavy without airline", {"title=T9"}, "B744", {}, {f + " " + h + " empty icao_airline="}},
      {"no title", {"icao_airline = SKW"}, "A20N", {}, {f + " " + h + " misses title"}},
      {"dont use", {"title = \"Bad Title\"", "icao_airline = SKW"}, "A20N", {}},
      {"stub on", {"title = X-STUB", "icao_airline = SKW"}, "A20N", {}},
      {"stub off", {"title = Y-STUB", "icao_airline = SKW"}, "A20N", {"SKW/Y-STUB/"}, {}, {}, {}, "", false},
      {"fenix", {"title = My FenixA320 x", "icao_airline = SKW"}, "A20N", {}},
      {"pmdg", {"title = A PMDG 737 y", "icao_airline = SKW"}, "A20N", {}},
      {"two titles",
       {"title = A", "title = B", "icao_airline = SKW"},
       "A20N",
       {},
       {f + " " + h + " has more than one title key"}},
      {"doubled airline by comment",
       {"icao_airline = SKW", "// icao_airline old", "title = C"},
       "A20N",
       {},
       {f + " " + h + " has more than one icao_airline key"}},
      {"trailing comment dropped", {"title = D", "icao_airline = SKW", "// icao_airline old", ""}, "A20N", {"SKW/D/"}},
      {"upper case second key escapes", {"title = E", "icao_airline = SKW", "ICAO_AIRLINE=AAL"}, "A20N", {"SKW/E/"}},
      {"doubled parking",
       {"title = F", "icao_airline = SKW", "atc_parking_types = GATE", "atc_parking_types = RAMP"},
       "A20N",
       {},
       {f + " " + h + " has more than one atc_parking_types key"}},
      {"doubled atc_id",
       {"title = G", "icao_airline = SKW", "atc_id = D-ABCD", "atc_id=D-ABCE"},
       "A20N",
       {},
       {f + ", " + h + ", has more than one atc_id key"}},
      {"atc_id blank before = escapes",
       {"title = G2", "icao_airline = SKW", "atc_id = D-ABCD", "atc_id =D-ABCE"},
       "A20N",
       {"SKW/G2/D-ABCD"}},
      {"short atc_id then real one",
       {"title = H", "icao_airline = SKW", "atc_id = JA01", "atc_id = D-AHHH"},
       "A20N",
       {"SKW/H/D-AHHH"}},
      {"two codes", {"title = I", "icao_airline = SKW", "atc_id = \"D-ABCD, D-ABCE\""}, "A20N", {"SKW/I/"}},
      {"wild card",
       {"title = J", "icao_airline = SKW", "atc_id = D-AB*D"},
       "A20N",
       {"SKW/J/"},
       {},
       {},
       {},
       "===> J D-AB*D wild cards no longer supported, atc_id skipped "},
      {"comment cut", {"title = K", "icao_airline = SKW", "atc_id = D-ABCD ; note"}, "A20N", {"SKW/K/D-ABCD"}},
      {"too long",
       {"title = L", "icao_airline = SKW", "atc_id = ABCDEFGHIJKLM"},
       "A20N",
       {"SKW/L/"},
       {},
       {},
       {},
       "regcode: ABCDEFGHIJKLM, has more than 12 chars or contains UTF16 chars in \"L\"?"},
      {"empty part of atc_id",
       {"title = M", "icao_airline = SKW", "atc_id = \"D-ABCD,,X\""},
       "A20N",
       {"SKW/M/"},
       {},
       {},
       {},
       "empty regcode in M D-ABCD,,X"},
      {"only commas",
       {"title = M2", "icao_airline = SKW", "atc_id = \",,,,,\""},
       "A20N",
       {"SKW/M2/"},
       {},
       {},
       {},
       "empty regcode in M2 ,,,,,"},
      {"nothing before the semicolon",
       {"title = M3", "icao_airline = SKW", "atc_id = \"; abcd\""},
       "A20N",
       {"SKW/M3/"},
       {},
       {},
       {},
       "invalid atc_id= ==> in: M3"},
      {"a title of 1 MB is logged cut short",
       {"title = " + std::string(1 << 20, 'T'), "icao_airline = SKW", "atc_id = \"D-ABCD,,X\""},
       "A20N",
       {"SKW/" + std::string(1 << 20, 'T') + "/"},
       {},
       {},
       {},
       "empty regcode in " + std::string(160, 'T') + "... (1048576 bytes) D-ABCD,,X"},
      {"cargo", {"title = N", "icao_airline = SKW", "atc_parking_types = RAMP,CARGO"}, "A20N", {"SKW/N//cargo"}},
      {"gate cargo", {"title = O", "icao_airline = SKW", "atc_parking_types = GATE,CARGO"}, "A20N", {"SKW/O/"}},
      {"lower cargo",
       {"title = P", "icao_airline = SKW", "atc_parking_types = \"ramp, cargo\""},
       "A20N",
       {"SKW/P//cargo"}},
      {"trimmed title", {"title = \"  Q  \"", "icao_airline = SKW"}, "A20N", {"SKW/Q/"}},
      {"texture ignored", {"title = R", "texture = x", "icao_airline = SKW"}, "A20N", {"SKW/R/"}},
  };
  for (const SectionRow& row : rows) {
    // One environment per row, since the reports are compared whole: a line left over from an
    // earlier row would fail this one.
    LiveryEnv env;
    SCOPED_TRACE(row.name);
    g_suppressStub.assign(row.stub);
    gf_addDontUseTitle("Bad Title");
    std::vector<std::string> lines = {h};
    lines.insert(lines.end(), row.lines.begin(), row.lines.end());
    std::vector<std::string> got;
    // The 3 is the priority. The last two arguments surface in different texts, "p" in the airline
    // and fix lines and "fold" at the start of the incomplete lines, so the rows expecting such
    // lines would fail if the two were swapped.
    for (const LiveryData& r : gf_processFltsimSection(3, lines, row.type, "p", f)) got.push_back(lf_show(r));
    EXPECT_EQ(got, row.records);
    EXPECT_EQ(gf_reportLines(ScanReport::IncompleteFltsims), row.incomplete);
    EXPECT_EQ(gf_reportLines(ScanReport::InvalidAirlines), row.invalidAirlines);
    EXPECT_EQ(gf_reportLines(ScanReport::Fixes), row.fixes);
    if (!row.logLine.empty()) {
      EXPECT_TRUE(env.logHas(row.logLine)) << env.logText().substr(0, 2000);
    }
    // Bites on the row whose title has 1 << 20 = 1048576 bytes: its log line may hold 160
    // characters and the byte count, while its record keeps the full title.
    EXPECT_LT(env.logText().size(), 4096u) << "no line holds a whole outside text";
  }
}

// A title registered elsewhere refuses every code of the section that passes, one line each;
// the records built carry the section's values and the folder's priority.
TEST(LiverySections, TitleOfAnotherSectionIsRefusedOncePerCode) {
  LiveryEnv env;
  std::vector<std::string> first = {"[fltsim.0]", "title = T1", "icao_airline = SKW"};
  const auto records = gf_processFltsimSection(7, first, "A20N", "p", "f");
  // Has to stop the test on a wrong count, because front() on an empty list is undefined.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.front().priority, 7);
  EXPECT_EQ(records.front().type, "A20N");
  // XYZ is an unknown airline, as in the table, so two of the three codes get as far as the title
  // check and two equal lines are expected below.
  std::vector<std::string> second = {"[fltsim.3]", "title = T1", "icao_airline = \"AAL,UAL,XYZ\""};
  EXPECT_TRUE(gf_processFltsimSection(7, second, "A20N", "p", "f").empty());
  EXPECT_EQ(gf_reportLines(ScanReport::IncompleteFltsims),
            (std::vector<std::string>{"f [fltsim.3] title \"T1\" already exists",
                                      "f [fltsim.3] title \"T1\" already exists"}));
}

}  // namespace
}  // namespace kvt
