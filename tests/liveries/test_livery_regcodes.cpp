// Registration codes from the liveries, from the AIG data a loopback download server hands out, and from
// the user's files: the precedence of the three sources, special liveries, the report files, every
// kind of bad input, the encodings of the user's files and the titles never to be used.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.h"
#include "core/text.h"
#include "refdata/download.h"
#include "refdata/updates.h"
#include "tests/support/files.h"
#include "tests/liveries/livery_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/zip_builder.h"
#include "tools/dbasegen/dbase_writer.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using test::gf_livery;
using test::HttpAnswer;

// Short bounds so that a refused download ends at once.
constexpr DownloadLimits kTestLimits{2, 1, 1, 1 << 20};

// One livery element of the served XML. The fields aren't escaped when written, so a title must
// hold no quote, ampersand or angle bracket.
struct AigEntry {
  std::string title;
  std::string plainCodes;  // comma list of plain codes, scrambled when served; empty: no reg attribute
  // Null leaves the attribute out; other text is written as it stands. By the expected results
  // below, "true" and "y" make the title special and "0" does not.
  const char* special = nullptr;
};

// Joins the livery fixture to a loopback server, so that the real download, unzip and parse steps
// run without leaving the machine. A test chooses the server's answer with serveAig(),
// serveNoAig() or m_server directly, and must do so before it builds the indexes or reads the
// don't-use titles, because both of these fetch the AIG data.
class RegcodeTest : public test::LiveryTest {
 protected:
  // The base fixture is set up first, then the download settings are redirected. The ASSERT
  // matters: if the loopback address is refused, GoogleTest skips the test body, so nothing is
  // downloaded from another address.
  void SetUp() override {
    LiveryTest::SetUp();
    ASSERT_TRUE(gf_setDownloadBase(m_server.base()));
    gf_setDownloadLimits(kTestLimits);
    // Routes the fetch through the real download function, so the server's answers pass through
    // the same limits and error paths as in the program.
    gf_setAigRegcodesFetch([](const fs::path& target) { return gf_downloadAigRegcodes(target); });
    fs::create_directories(at("input/my_regcodes"));
    fs::create_directories(at("output/info"));
    fs::create_directories(at("output/errors"));
  }
  // Download limits and base are global, so they are put back before the next test runs. The base
  // fixture goes last, in the reverse order of SetUp().
  void TearDown() override {
    gf_setDownloadLimits(DownloadLimits{});
    gf_initDownloadBase();
    LiveryTest::TearDown();
  }

  // Builds the document with one element per entry, in the given order, which counts because a
  // later entry can take a code from an earlier one. An empty list still gives a well-formed
  // document, so "no entries" differs from "no download".
  static std::string aigXml(const std::vector<AigEntry>& entries) {
    std::string xml = "<?xml version=\"1.0\"?>\n<AIG-regcodes>\n";
    for (const AigEntry& e : entries) {
      xml += fmt::format("  <livery title=\"{}\"", e.title);
      if (!e.plainCodes.empty()) {
        std::string codes;
        // Each code is scrambled by itself and the results are joined with a comma, so the
        // separators stay readable to the program. "D-ABCD, D-ABCE" therefore becomes two
        // scrambled codes and not one scrambled list.
        for (const std::string& code : gf_splitCsv(e.plainCodes))
          codes += (codes.empty() ? "" : ", ") + dbasegen::scrambleRegCode(code);
        xml += fmt::format(" reg=\"{}\"", codes);
      }
      if (e.special) xml += fmt::format(" special=\"{}\"", e.special);
      xml += "/>\n";
    }
    return xml + "</AIG-regcodes>\n";
  }
  // Packs the XML into a real zip, using scratch.zip as the working file, and serves its bytes.
  // The name inside the archive is the one the program's data uses, AIG-regcodes.xml.
  void serveAig(const std::string& xml) {
    m_server.serveFile("AIG-regcodes.zip", test::ZipBuilder().file("AIG-regcodes.xml", xml).bytes(at("scratch.zip")));
  }
  // An error status with an empty body makes the download itself fail, before there is anything to
  // unzip.
  void serveNoAig() { m_server.serve("AIG-regcodes.zip", HttpAnswer{404, "", HttpAnswer::Mode::Normal, {}}); }

  // Uses the program's own path function and not at(), so that the text agrees with the path
  // printed in log and report lines.
  std::string userFile(const std::string& name) const { return gf_programPath(g_myRegcodesFolder / name).string(); }
  std::string myRegcodesFolder() const { return gf_programPath(g_myRegcodesFolder).string(); }
  // A missing report gives an empty vector. Callers that use front() or back() must check for that
  // first.
  std::vector<std::string> offlineLines() const {
    const fs::path file = gf_programPath(g_offlineRegcodesFile);
    return fs::exists(file) ? test::gf_splitLines(test::gf_readFile(file)) : std::vector<std::string>{};
  }
  // Looks up with find(), because operator[] would insert a missing code and so change the map
  // under test. "(absent)" lets one string comparison cover both outcomes.
  std::string codeTitle(const std::string& code) const {
    const auto it = g_regcodeMap.find(code);
    return it == g_regcodeMap.end() ? std::string("(absent)") : std::string(it->second);
  }
  // Sorted, so the expected lists don't depend on the iteration order of the container.
  std::vector<std::string> specials() const { return sorted({g_specialLiveries.begin(), g_specialLiveries.end()}); }
  // Removes the whole folder and makes it again, so that no user file of one table row is read in
  // the next.
  void clearUserFiles() {
    fs::remove_all(at("input/my_regcodes"));
    fs::create_directories(at("input/my_regcodes"));
  }

  // Lives as long as the fixture object, which GoogleTest creates anew for each test, so answers
  // set by one test don't reach another.
  test::LoopbackHttpServer m_server;
};

// Each row indexes the same four installed liveries, T1, T5, T6 and T7, and follows the code
// D-ABCD through the sources: the liveries' own codes, then the AIG data, then the user file. T5
// and T6 have no code of their own, so they can get one only from the later sources. T9 is not
// installed, so its codes must be dropped.
TEST_F(RegcodeTest, LaterSourcesReplaceEarlierOnes) {
  struct Row {
    const char* name;
    // An empty string means that the livery brings no code.
    const char* t1Code;  // the installed liveries' own codes
    const char* t7Code;
    std::vector<AigEntry> aig;
    const char* user;  // the text of one user file, a.txt; none when empty
    // The title that holds D-ABCD at the end, or "(absent)" when the code must not be in the map.
    const char* expected;
    std::vector<std::string> specialTitles;
    std::vector<std::string> offline;  // OfflineRegcodes.txt, {file} for the user file's path
    // Null means that the file must not exist at all.
    const char* inlineClash;           // the one line of InlineRegcodes.txt
  };
  // The line is written even when nothing was added. The "replaced" and "special" parts are
  // appended only when their count is above zero, as the longer variants in the rows show.
  const std::string aigNone = "0 new regcodes added from on-line AIG-regcodes data";
  const std::string processing = "Processing files in {folder}";
  // A user line with a single code makes its title special; with several codes it takes "#" as the
  // third field. So "T6;D-ABCD" counts one special code, while "T6; D-ABCD , D-ABCE" counts none.
  // In "user last line wins", T5 brings D-ABCD and D-ABCE, then T6 takes D-ABCD over and adds
  // D-ABCF: three new and one replaced. A code of 13 characters is refused from both sources, but
  // only the user file gets a report line for it, and the other codes on that line still count.
  const std::vector<Row> rows = {
      {"livery code", "D-ABCD", "", {}, "", "T1", {}, {aigNone}, nullptr},
      {"first livery keeps the code",
       "D-ABCD",
       "D-ABCD",
       {},
       "",
       "T1",
       {},
       {aigNone},
       "[SKW A20N] D-ABCD \"T7\" => in use by \"T1\""},
      {"AIG replaces",
       "D-ABCD",
       "",
       {{"T5", "D-ABCD"}},
       "",
       "T5",
       {},
       {"0 new regcodes added from on-line AIG-regcodes data, 1 regcode replaced"},
       nullptr},
      {"AIG with the same title", "D-ABCD", "", {{"T1", "D-ABCD"}}, "", "T1", {}, {aigNone}, nullptr},
      {"AIG not installed", "", "", {{"T9", "D-ABCD"}}, "", "(absent)", {}, {aigNone}, nullptr},
      {"AIG new and special",
       "",
       "",
       {{"T5", "D-ABCD, D-ABCE", "true"}, {"T6", "D-ABCF", "0"}},
       "",
       "T5",
       {"T5"},
       {"3 new regcodes added from on-line AIG-regcodes data, 2 regcodes defined as special"},
       nullptr},
      {"AIG last entry wins",
       "",
       "",
       {{"T5", "D-ABCD"}, {"T6", "D-ABCD", "y"}},
       "",
       "T6",
       {"T6"},
       {"1 new regcode added from on-line AIG-regcodes data, 1 regcode replaced, 1 regcode defined as special"},
       nullptr},
      {"AIG code too long", "", "", {{"T5", "D-ABCDEFGHIJK"}}, "", "(absent)", {}, {aigNone}, nullptr},
      {"user replaces AIG",
       "D-ABCD",
       "",
       {{"T5", "D-ABCD"}},
       "T6;D-ABCD",
       "T6",
       {"T6"},
       {"0 new regcodes added from on-line AIG-regcodes data, 1 regcode replaced", processing,
        "   regcode D-ABCD for \"T6\", instead of the same for \"T5\"",
        "{file}: 0 new regcodes added, 1 regcode replaced, 1 regcode defined as special"},
       nullptr},
      {"user two codes",
       "",
       "",
       {},
       "T6; D-ABCD , D-ABCE",
       "T6",
       {},
       {aigNone, processing, "{file}: 2 new regcodes added"},
       nullptr},
      {"user two codes special",
       "",
       "",
       {},
       "T6;D-ABCD,D-ABCE;#",
       "T6",
       {"T6"},
       {aigNone, processing, "{file}: 2 new regcodes added, 2 regcodes defined as special"},
       nullptr},
      {"user third field not #",
       "",
       "",
       {},
       "T6;D-ABCD;x",
       "(absent)",
       {},
       {aigNone, processing, "{file}: 0 new regcodes added"},
       nullptr},
      {"user code too long",
       "",
       "",
       {},
       "T6;ABCDEFGHIJKLM,D-ABCD",
       "T6",
       {},
       {aigNone, processing, "===> wrong regcode length \"ABCDEFGHIJKLM\" in {file}", "{file}: 1 new regcode added"},
       nullptr},
      {"user empty code",
       "",
       "",
       {},
       "T6;D-ABCD,,D-ABCE",
       "T6",
       {},
       {aigNone, processing, "===> wrong regcode length \"\" in {file}", "{file}: 2 new regcodes added"},
       nullptr},
      {"user wrong format",
       "",
       "",
       {},
       "T6;D-ABCD;#;x",
       "(absent)",
       {},
       {aigNone, processing, "===> {file} wrong format: T6;D-ABCD;#;x", "{file}: 0 new regcodes added"},
       nullptr},
      {"user title not installed",
       "",
       "",
       {},
       "T9;D-ABCD",
       "(absent)",
       {},
       {aigNone, processing, "   title \"T9\" is not installed, its regcodes are skipped",
        "{file}: 0 new regcodes added"},
       nullptr},
      {"user last line wins",
       "",
       "",
       {},
       "T5;D-ABCD,D-ABCE\nT6;D-ABCD,D-ABCF",
       "T6",
       {},
       {aigNone, processing, "   regcode D-ABCD for \"T6\", instead of the same for \"T5\"",
        "{file}: 3 new regcodes added, 1 regcode replaced"},
       nullptr},
      {"user one field lines",
       "",
       "",
       {},
       "\n  \nT6\nT6 is a long title",
       "(absent)",
       {},
       {aigNone, processing, "{file}: 0 new regcodes added"},
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearUserFiles();
    // Rows share one folder, so a clash report of the row before would upset the check that no
    // such file exists.
    fs::remove(gf_programPath(g_inlineRegcodesFile));
    serveAig(aigXml(row.aig));
    // The rows' texts have no line end after the last line, so that line must be read without one.
    if (*row.user) writeFile("input/my_regcodes/a.txt", row.user);
    std::list<LiveryData> list;
    // The order of the list decides a clash between installed liveries: T1 comes first and keeps
    // the code, T7 comes last and is the one list.back() looks at below.
    list.push_back(gf_livery("SKW", "A20N", "T1", row.t1Code));
    for (const char* title : {"T5", "T6"}) list.push_back(gf_livery("SKW", "A20N", title));
    list.push_back(gf_livery("SKW", "A20N", "T7", row.t7Code));
    // The indexes are global, so they are emptied before each build. The list is kept in a local
    // variable because the build changes it: a livery that loses a clash has its code cleared.
    gf_resetLiveryIndexes();
    gf_buildLiveryIndexes(list);

    EXPECT_EQ(codeTitle("D-ABCD"), row.expected);
    EXPECT_EQ(specials(), row.specialTitles);
    std::vector<std::string> offline;
    // Taken by copy, since the marks are replaced in place. Only the first occurrence of each mark
    // is filled in, which is enough because no expected line holds the same mark twice.
    for (std::string line : row.offline) {
      for (const auto& [mark, text] :
           {std::pair<std::string, std::string>{"{file}", userFile("a.txt")}, {"{folder}", myRegcodesFolder()}}) {
        if (const auto at = line.find(mark); at != std::string::npos) line.replace(at, mark.size(), text);
      }
      offline.push_back(line);
    }
    EXPECT_EQ(offlineLines(), offline);
    EXPECT_TRUE(logHas(fmt::format("Offline regcode files processed, results can be found in \"{}\"",
                                   gf_programPath(g_offlineRegcodesFile).string())));
    // The unpacked XML is a temporary file and must be gone after the build, whatever the row.
    EXPECT_FALSE(fs::exists(at("input/temp.xml")));
    const fs::path inlineFile = gf_programPath(g_inlineRegcodesFile);
    if (row.inlineClash) {
      EXPECT_EQ(test::gf_readFile(inlineFile), std::string(row.inlineClash) + "\n");
      EXPECT_TRUE(logHas(marked(fmt::format("1 in-line regcode clashes, see \"{}\"", inlineFile.string()))));
      EXPECT_TRUE(list.back().regcode.empty()) << "the second livery loses the code in the list";
    } else {
      EXPECT_FALSE(fs::exists(inlineFile));
    }
    // This counts titles, not codes: in "AIG new and special" the report speaks of 2 special
    // regcodes, but both belong to T5, so the log says 1.
    if (!row.specialTitles.empty()) {
      EXPECT_TRUE(logHas(fmt::format("{} special liveries", row.specialTitles.size())));
    }
  }
  // A refused user line goes to the log as well as to the report. The log still holds the lines of
  // earlier rows here.
  EXPECT_TRUE(logHas(marked(fmt::format("{} wrong format: T6;D-ABCD;#;x", userFile("a.txt")))));
}

TEST_F(RegcodeTest, NoDownloadAndNoUserFilesLeavesOnlyTheLiveriesCodes) {
  serveNoAig();
  // Planted so that the missing file at the end shows that the build removes an old report, and
  // not merely that it writes none.
  writeFile("output/info/OfflineRegcodes.txt", "an earlier build's report\n");
  build({gf_livery("SKW", "A20N", "T1", "D-ABCD")});
  EXPECT_EQ(codeTitle("D-ABCD"), "T1");
  EXPECT_EQ(g_regcodeMap.size(), 1u);
  // A failed download logs two lines, one for the download and one for the reading that then has
  // no data.
  EXPECT_TRUE(logHas(marked("downloading AIG-regcodes failed?")));
  EXPECT_TRUE(logHas(marked("reading AIG-regcodes failed?")));
  EXPECT_TRUE(logHas("1 registration codes"));
  EXPECT_FALSE(fs::exists(gf_programPath(g_offlineRegcodesFile)));
  EXPECT_FALSE(fs::exists(at("input/temp.xml")));
}

// The AIG data fails at a different stage in each row, and the result must be the same: T1 keeps
// its own code, the user file is applied, and no temporary file stays behind.
TEST_F(RegcodeTest, BadDownloadsAreReportedAndTheUserFilesStillApply) {
  struct Row {
    const char* name;
    HttpAnswer answer;
    // Empty for the damaged XML, whose log line carries a reason and is checked after the loop by
    // its beginning.
    std::vector<std::string> logged;  // marked log lines
    // True only when the archive was unpacked but its XML could not be parsed. Failures before
    // that step show in the log and not in this report.
    bool failedLoadLine;              // "Failed to load" in OfflineRegcodes.txt
  };
  // 2 << 20 is 2,097,152 bytes, twice the 1 << 20 allowed by kTestLimits.
  const std::string big(2 << 20, 'x');  // above the download limit of the test
  // The stage shows in the lines: "not an archive" arrives whole, so unzipping is what fails,
  // while the oversized and the cut-short answers already fail as downloads.
  const std::vector<Row> rows = {
      {"damaged XML",
       {200,
        test::ZipBuilder().file("AIG-regcodes.xml", "<AIG-regcodes><livery title=\"T5\" reg=").bytes(at("s.zip")),
        HttpAnswer::Mode::Normal,
        {}},
       {},
       true},
      {"not an archive",
       {200, "garbage", HttpAnswer::Mode::Normal, {}},
       {"unzipping AIG-regcodes failed?", "reading AIG-regcodes failed?"},
       false},
      {"oversized",
       {200, big, HttpAnswer::Mode::Normal, {}},
       {"downloading AIG-regcodes failed?", "reading AIG-regcodes failed?"},
       false},
      {"cut short",
       {200, std::string(4096, 'z'), HttpAnswer::Mode::Truncated, {}},
       {"downloading AIG-regcodes failed?", "reading AIG-regcodes failed?"},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_server.serve("AIG-regcodes.zip", row.answer);
    writeFile("input/my_regcodes/a.txt", "T6;D-ABCE\n");
    rebuild({gf_livery("SKW", "A20N", "T1", "D-ABCD"), gf_livery("SKW", "A20N", "T6")});
    EXPECT_EQ(codeTitle("D-ABCD"), "T1");
    EXPECT_EQ(codeTitle("D-ABCE"), "T6");
    for (const std::string& line : row.logged) EXPECT_TRUE(logHas(marked(line))) << line;
    const auto offline = offlineLines();
    // Guards front() and back() below, which are undefined on an empty vector.
    ASSERT_FALSE(offline.empty());
    EXPECT_EQ(offline.front() == "===>  Failed to load AIG-regcodes file", row.failedLoadLine);
    // T6 is special without a "#" because its line has just one code.
    EXPECT_EQ(offline.back(), userFile("a.txt") + ": 1 new regcode added, 1 regcode defined as special");
    EXPECT_FALSE(fs::exists(at("input/temp.xml")));
  }
  const std::string log = logText();
  // Ends at the colon, so the test doesn't depend on the wording of the parser's reason.
  EXPECT_NE(log.find("===> AIG-regcodes file " + at("input/temp.xml").string() + " not loaded: "), std::string::npos);
}

// The check is called directly with a livery that was never indexed, a state a normal build
// doesn't give. The code must be reported and left out of the map.
TEST_F(RegcodeTest, LiveryCodeOfATitleNotIndexedIsASystemError) {
  serveNoAig();
  build({gf_livery("SKW", "A20N", "T1")});
  std::list<LiveryData> other;
  other.push_back(gf_livery("SK", "B7", "not indexed", "D-ABCD"));
  lf_checkInlineRegcodes(other);
  // Airline and type are padded to three and four characters: "SK" and "B7" give "SK  B7  ", where
  // one of the first two blanks is the separator.
  EXPECT_TRUE(logHas(marked("sys error: livery \"not indexed\" for a [SK  B7  ] with regcode D-ABCD not available")));
  EXPECT_FALSE(g_regcodeMap.contains("D-ABCD"));
}

// The same user file in every encoding the text reader knows.
std::string lf_utf16(const std::string& ascii, bool bigEndian) {
  // The length is passed with the byte-order mark so that exactly its two bytes are taken.
  std::string out = bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
  for (const char c : ascii) {
    // An ASCII character becomes its own byte and a zero byte, the zero first in big endian: "T"
    // gives 00 54, or 54 00 in little endian. The braces build the string from two characters, so
    // the zero is kept and doesn't end it.
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

// The installed title is UTF-8, so the code is found under it only if the file's text was
// converted to UTF-8 and any byte-order mark dropped. The second line, for T6, shows that line
// ends are recognised and that no carriage return sticks to a code.
TEST_F(RegcodeTest, UserFilesAreReadInEveryEncoding) {
  const std::string title = "\xC3\x84r\xC3\xB8 Air A20N";  // "Ärø Air A20N" in UTF-8
  // UTF-16 of the title: Ä U+00C4, ø U+00F8.
  const std::string le = std::string("\xFF\xFE", 2) + std::string("\xC4\0r\0\xF8\0", 6) +
                         lf_utf16(" Air A20N;D-ABCD\r\nT6;D-ABCE\r\n", false).substr(2);
  // The literal holds zero bytes, so its length of 6 is given. substr(2) drops the mark that
  // lf_utf16() puts in front, because the text already starts with one.
  const std::string be = std::string("\xFE\xFF", 2) + std::string("\0\xC4\0r\0\xF8", 6) +
                         lf_utf16(" Air A20N;D-ABCD\nT6;D-ABCE\n", true).substr(2);
  struct Row {
    const char* name;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {"UTF-8", title + ";D-ABCD\nT6;D-ABCE\n"},
      {"UTF-8 with CR LF", title + ";D-ABCD\r\nT6;D-ABCE\r\n"},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + title + ";D-ABCD\nT6;D-ABCE"},
      {"UTF-16 little endian", le},
      {"UTF-16 big endian", be},
  };
  serveNoAig();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearUserFiles();
    writeFile("input/my_regcodes/mine.txt", row.bytes);
    rebuild({gf_livery("SKW", "A20N", title), gf_livery("SKW", "A20N", "T6")});
    EXPECT_EQ(codeTitle("D-ABCD"), title);
    EXPECT_EQ(codeTitle("D-ABCE"), "T6");
  }
}

// The extension counts without regard to case, subfolders are not searched, and a folder is not
// taken for a file even when its name ends in .txt.
TEST_F(RegcodeTest, OnlyTxtFilesDirectlyInTheFolderAreRead) {
  serveNoAig();
  writeFile("input/my_regcodes/upper.TXT", "T1;D-AAAA\n");
  writeFile("input/my_regcodes/lower.txt", "T1;D-BBBB\n");
  writeFile("input/my_regcodes/mixed.Txt", "T1;D-CCCC\n");
  writeFile("input/my_regcodes/other.csv", "T1;D-DDDD\n");
  writeFile("input/my_regcodes/sub/deeper.txt", "T1;D-EEEE\n");
  writeFile("input/my_regcodes/empty.txt", "");
  fs::create_directories(at("input/my_regcodes/folder.txt"));
  build({gf_livery("SKW", "A20N", "T1")});
  for (const char* code : {"D-AAAA", "D-BBBB", "D-CCCC"}) EXPECT_EQ(codeTitle(code), "T1") << code;
  for (const char* code : {"D-DDDD", "D-EEEE"}) EXPECT_EQ(codeTitle(code), "(absent)") << code;
  std::vector<std::string> read;
  for (const auto& file : gf_userRegcodeFiles()) read.push_back(file.filename().string());
  // The empty file is listed too: the list goes by name and kind, not by content.
  EXPECT_EQ(sorted(read), (std::vector<std::string>{"empty.txt", "lower.txt", "mixed.Txt", "upper.TXT"}));
}

// A title is never to be used when its AIG entry has no codes, or when it stands alone on a user
// line and has more than eight characters: "EightChr" has 8 and is ignored, "Nine char" has 9 and
// counts. Lines with codes give no such title.
TEST_F(RegcodeTest, DontUseTitlesFromTheAigDataAndTheUserFiles) {
  serveAig(aigXml({{"Never AIG 1", ""}, {"Never AIG 1", ""}, {"Has codes", "D-ABCD"}, {"", ""}, {"Never AIG 2", ""}}));
  writeFile("input/my_regcodes/a.txt",
            "Never user 1\nEightChr\nNever user 1\nT1;D-ABCD\nT1;D-ABCE\nNine char\nShared title\n");
  writeFile("input/my_regcodes/b.txt", "Shared title\n");
  gf_readDontUseTitles();
  // Repeats are dropped within one source file only, so "Shared title", once in each user file, is
  // kept twice. That makes the user files' count 4: "Never user 1", "Nine char" and "Shared title"
  // twice.
  EXPECT_EQ(sorted(g_dontUseTitles), (std::vector<std::string>{"Never AIG 1", "Never AIG 2", "Never user 1",
                                                               "Nine char", "Shared title", "Shared title"}));
  EXPECT_TRUE(gf_isDontUseTitle("Never AIG 2"));
  EXPECT_FALSE(gf_isDontUseTitle("EightChr"));
  EXPECT_FALSE(gf_isDontUseTitle("Has codes"));
  EXPECT_TRUE(logHas(marked("don't use title \"Never AIG 1\" not unique in AIG-regcodes")));
  EXPECT_TRUE(logHas("2 don't use titles read"));
  EXPECT_TRUE(logHas(marked(fmt::format("don't use title \"Never user 1\" not unique in file {}", userFile("a.txt")))));
  // Titles of lines with codes are checked for repeats as well, though they don't enter the list.
  EXPECT_TRUE(logHas(marked(fmt::format("title \"T1\" not unique in file {}", userFile("a.txt")))));
  EXPECT_TRUE(logHas(fmt::format("4 don't use titles read from files in {}", myRegcodesFolder())));
  EXPECT_FALSE(logText().find("not unique in file " + userFile("b.txt")) != std::string::npos);
  EXPECT_FALSE(fs::exists(at("input/temp.xml")));

  // Clearing must empty the list and also whatever the lookup uses, hence both checks.
  gf_clearDontUseTitles();
  EXPECT_TRUE(g_dontUseTitles.empty());
  EXPECT_FALSE(gf_isDontUseTitle("Never AIG 2"));
}

// Of 26 equal titles the first is kept and 25 are repeats: 20 are named in the log and the other 5
// are only counted.
TEST_F(RegcodeTest, RepeatedDownloadedTitlesAreNamedInTheLogOnlyTwentyTimes) {
  std::string xml = "<AIG-regcodes>";
  // The character reference puts a real line break into the title. It is kept in the stored title
  // but appears as "?" in the log, so one message stays on one line.
  for (int i = 0; i < 26; ++i) xml += "<livery title=\"Again&#10;and again\"/>";
  serveAig(xml + "</AIG-regcodes>");
  gf_readDontUseTitles();
  EXPECT_EQ(g_dontUseTitles, std::vector<std::string>{"Again\nand again"});
  const auto lines = logLines();
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), marked("don't use title \"Again?and again\" not unique in AIG-regcodes")),
      20);
  EXPECT_TRUE(logHas(marked("5 more don't use titles not unique in AIG-regcodes")));
  EXPECT_TRUE(logHas("1 don't use title read"));
}

// With neither source the list stays empty, and the line on user files is left out altogether
// instead of reporting zero.
TEST_F(RegcodeTest, DontUseTitlesWithoutDownloadOrFiles) {
  serveNoAig();
  gf_readDontUseTitles();
  EXPECT_TRUE(g_dontUseTitles.empty());
  EXPECT_TRUE(logHas(marked("reading AIG-regcodes failed?")));
  EXPECT_FALSE(logText().find("read from files in") != std::string::npos);

  // The second half reads again with one title from each source, which also checks the singular
  // wording of both count lines.
  serveAig("<AIG-regcodes><livery title=\"One\"/></AIG-regcodes>");
  writeFile("input/my_regcodes/a.txt", "A single long title\n");
  gf_readDontUseTitles();
  EXPECT_TRUE(logHas("1 don't use title read"));
  EXPECT_TRUE(logHas(fmt::format("1 don't use title read from files in {}", myRegcodesFolder())));
}

}  // namespace
}  // namespace kvt
