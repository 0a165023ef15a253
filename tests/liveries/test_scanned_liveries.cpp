// The scanned-livery file: round trip, damaged and odd files.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/settings_store.h"
#include "liveries/scanned_liveries_file.h"
#include "tests/liveries/scan_fixture.h"

namespace kvt {
namespace {

using test::LiveryEnv;

// Writes livery lists to the scanned-livery file, reads them back, and checks what the reader
// makes of missing, damaged or odd content. Writer and reader meet only through
// output/LiveriesScanned.xml in the environment's folder, so tests of the reader alone put their
// own text there first. This meta block heads most of those texts; the row without it expects a
// complaint in the log but still gets its record. The last test kills a process in the middle of
// saving and reads what is left.
const std::string kMeta =
    "<meta><info name=\"author\" value=\"Kestrove\"/><info name=\"version\" value=\"1\"/>"
    "<info name=\"date\" value=\"Jan 5, 2025\"/></meta>\n";

// The priorities 3, 1 and 2 are not stored: records read back have 0 and still compare equal, so
// equality ignores priority. Order is checked by walking both lists in step, which needs the equal
// sizes asserted before.
TEST(ScannedLiveries, RoundTripKeepsRecordsAndOrder) {
  LiveryEnv env;
  std::list<LiveryData> list = {
      {"AAL", "A321", "plain", "", 3, false},
      {"SKW", "A20N", "Cargo <&> \"quoted\" 'x'", "D-ABCE", 1, true},
      {"SKW", "A20N", "Ünïcödé ✈ title", "D-ABCF", 2, false},
  };
  gf_writeScannedLiveries(list);
  const std::string path = (env.dir() / "output" / "LiveriesScanned.xml").string();
  EXPECT_TRUE(env.logHas("3 liveries in " + path));
  const std::string text = test::gf_readFile(path);
  // An empty code is still written as an attribute, whereas cargo appears only when it is true.
  // The next check shows the escaping: <, & and the double quote are replaced, > and the single
  // quote stay.
  EXPECT_NE(text.find("<liv airl=\"AAL\" type=\"A321\" title=\"plain\" atcid=\"\" />"), std::string::npos);
  EXPECT_NE(text.find("cargo=\"true\" title=\"Cargo &lt;&amp;> &quot;quoted&quot; 'x'\""), std::string::npos);
  std::list<LiveryData> back;
  gf_readScannedLiveries(back);
  ASSERT_EQ(back.size(), list.size());
  auto b = back.begin();
  for (const LiveryData& r : list) {
    EXPECT_EQ(*b, r);
    EXPECT_EQ(b->priority, 0);
    ++b;
  }
  EXPECT_TRUE(env.logHas("No scan done, 3 liveries read from " + path));
}

// The text printed in parts side by side is the text the whole document prints, for lists of one
// part and of many, with texts that need escaping and characters beyond ASCII.
TEST(ScannedLiveries, TextPrintedInPartsIsTheDocumentsText) {
  LiveryEnv env;
  g_maxWorkers.store(4);
  for (const std::size_t n : {1u, 3u, 4095u, 20011u}) {
    SCOPED_TRACE(n);
    std::list<LiveryData> list;
    // The remainders mix the cases: record 0 has odd characters, no code and cargo, record 5 has
    // plain text, code D-A5 and cargo. Airlines alternate without grouping, so the text has to
    // follow the list's own order.
    for (std::size_t i = 0; i < n; ++i) {
      const std::string odd = i % 7 == 0 ? " <&> \"q\" 'a' \xC3\xA9 \t" : "";
      list.push_back({i % 3 == 0 ? "ZZZ" : "SKW", "A20N", "title " + std::to_string(i) + odd,
                      i % 2 == 0 ? "" : "D-A" + std::to_string(i), 1, i % 5 == 0});
    }
    // The reference is built node by node and saved in one go. Texts are compared, not trees, so
    // the attributes must be appended in the order the writer uses, with cargo between type and
    // title.
    pugi::xml_document doc;
    gf_writeMeta(doc);
    pugi::xml_node root = doc.append_child("liveries");
    for (const LiveryData& r : list) {
      pugi::xml_node liv = root.append_child("liv");
      liv.append_attribute("airl").set_value(r.airline.c_str());
      liv.append_attribute("type").set_value(r.type.c_str());
      if (r.cargo) liv.append_attribute("cargo").set_value("true");
      liv.append_attribute("title").set_value(r.title.c_str());
      liv.append_attribute("atcid").set_value(r.regcode.c_str());
    }
    std::ostringstream whole;
    doc.save(whole);
    // The date of the meta block is the day's: both texts without it.
    const auto withoutDate = [](const std::string& text) {
      std::string out;
      for (const std::string& line : test::gf_splitLines(text))
        if (line.find("name=\"date\"") == std::string::npos) out += line + "\n";
      return out;
    };
    EXPECT_EQ(withoutDate(gf_scannedLiveriesText(list)), withoutDate(whole.str()));
  }
}

TEST(ScannedLiveries, EmptyListWritesNothing) {
  LiveryEnv env;
  gf_writeScannedLiveries({});
  EXPECT_FALSE(std::filesystem::exists(env / "output/LiveriesScanned.xml"));
}

TEST(ScannedLiveries, OddAndDamagedFiles) {
  struct Row {
    std::string name;
    // Without a value no file is written, which is a different case from a file with empty
    // content.
    std::optional<std::string> content;  // none: no file
    int code;                            // 0: read
    std::vector<std::string> records;    // airline/type/title/code/cargo
    std::string logLine = "";
  };
  // A malformed file ends in the same error 51 as a missing one; only the log line tells them
  // apart. Entries lacking a type or title are skipped and counted, and if none remain the result
  // is 533, as for an empty section. In the last row b, a, c, a under airlines B, A, B, A become
  // A/a, B/b, B/c: grouped by airline, with the repeated record dropped.
  const std::vector<Row> rows = {
      {"missing", std::nullopt, 51, {}},
      {"malformed", "<?xml version=\"1.0\"?>\n" + kMeta + "<liveries><liv airl=\"A\"", 51, {}, "is damaged"},
      {"nested", kMeta + "<x><liveries><liv airl=\"A\" type=\"T\" title=\"t\"/></liveries></x>", 52, {}},
      {"empty", kMeta + "<liveries/>", 533, {}},
      {"only unusable",
       kMeta + "<liveries><liv airl=\"A\" type=\"\" title=\"t\"/><liv type=\"T\"/></liveries>",
       533,
       {},
       "===> 2 liv entries without title or type skipped in"},
      {"no meta",
       "<liveries><liv airl=\"A\" type=\"T\" title=\"t\" atcid=\"\"/></liveries>",
       0,
       {"A/T/t//0"},
       "===> meta data incorrect?"},
      {"other children and cargo values",
       kMeta +
           "<liveries><LIV airl=\"X\" type=\"T\" title=\"u\"/><liv airl=\"A\" type=\"T\" cargo=\"yes\" title=\"a\"/>"
           "<liv airl=\"A\" type=\"T\" cargo=\"1\" title=\"b\"/><liv airl=\"A\" type=\"T\" cargo=\"false\" "
           "title=\"c\"/>"
           "<liv airl=\"A\" type=\"T\" cargo=\"\" title=\"d\"/><!-- c --></liveries>",
       0,
       {"A/T/a//1", "A/T/b//1", "A/T/c//0", "A/T/d//0"}},
      {"ungrouped file is regrouped",
       kMeta + "<liveries><liv airl=\"B\" type=\"T\" title=\"b\"/><liv airl=\"A\" type=\"T\" title=\"a\"/>"
               "<liv airl=\"B\" type=\"T\" title=\"c\"/><liv airl=\"A\" type=\"T\" title=\"a\"/></liveries>",
       0,
       {"A/T/a//0", "B/T/b//0", "B/T/c//0"}},
  };
  for (const Row& row : rows) {
    LiveryEnv env;
    SCOPED_TRACE(row.name);
    if (row.content) env.write(env / "output/LiveriesScanned.xml", *row.content);
    // Starts with a record that no row expects, so the reader has to clear the list, even when it
    // ends by throwing.
    std::list<LiveryData> list = {{"OLD", "T", "old", "", 1, false}};
    int code = 0;
    try {
      gf_readScannedLiveries(list);
    } catch (const UserErrorException& e) {
      // The message begins with its number and atoi stops at the colon, so "533: ..." gives 533.
      // If nothing is thrown, code stays 0, which the table uses for a successful read.
      code = std::atoi(e.what());
      const std::string path = (env / "output/LiveriesScanned.xml").string();
      // Chosen by the code that was thrown, so this checks that number and wording belong
      // together; whether it is the right number for the row is checked after the catch. A code
      // other than 51 or 52 has to match the text of 533.
      const std::string expected = code == 51   ? "51: File " + path + " not found"
                                   : code == 52 ? "52: " + path + " does not contain a <liveries> section"
                                                : "533: " + path + " does not contain liveries";
      EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_EQ(code, row.code);
    std::vector<std::string> got;
    for (const LiveryData& r : list)
      got.push_back(r.airline + "/" + r.type + "/" + r.title + "/" + r.regcode + "/" + (r.cargo ? "1" : "0"));
    EXPECT_EQ(got, row.records);
    if (!row.logLine.empty()) {
      EXPECT_NE(env.logText().find(row.logLine), std::string::npos) << env.logText();
    }
  }
}

// The program killed while it saves the file: what is on disk afterwards is one whole file, the
// old one or the new one, never a part.
TEST(ScannedLiveries, KilledDuringSaveLeavesAWholeFile) {
  LiveryEnv env;
  std::list<LiveryData> small = {{"AAL", "A321", "old", "", 1, false}};
  gf_writeScannedLiveries(small);
  std::list<LiveryData> large;
  // The titles all differ, so the reader drops none as repeated and a whole file gives back
  // exactly 200000 records.
  for (int i = 0; i < 200000; ++i) large.push_back({"SKW", "A20N", "title " + std::to_string(i), "", 1, false});
  for (int round = 0; round < 3; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop, so it cannot return into the test runner; the kill is
      // its only intended end.
      for (;;) gf_writeScannedLiveries(large);
    }
    // Waits 50, 120 and 190 ms in the three rounds, so that the kill falls at different points of
    // the saving.
    usleep(static_cast<useconds_t>(50000 + round * 70000));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that nothing writes to the file while it is read
    // below.
    waitpid(child, &status, 0);
    std::list<LiveryData> back;
    EXPECT_NO_THROW(gf_readScannedLiveries(back));
    // One record means the old file, 200000 the new one. A cut file would be malformed and already
    // make the read throw.
    EXPECT_TRUE(back.size() == 1 || back.size() == large.size()) << back.size();
  }
}

}  // namespace
}  // namespace kvt
