// Finding the simulator's packages folder on fake Store, Steam and boxed layouts, the publisher of a
// scenery file, and the type and operator fixes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/errors.h"
#include "core/settings_keys.h"
#include "refdata/dbase.h"
#include "refdata/fixes.h"
#include "refdata/publisher.h"
#include "refdata/sim_install.h"
#include "tests/refdata/fake_neighbours.h"
#include "tests/support/program_folder_test.h"

namespace kvt {
namespace {

// These paths are relative to the folder in LOCALAPPDATA. The first is looked for when the 2020
// generation is set and the second when it is not, while the last two are tried for both.
constexpr const char* kStore2020 = "Packages/Microsoft.FlightSimulator_8wekyb3d8bbwe/LocalCache/UserCfg.opt";
constexpr const char* kStore2024 = "Packages/Microsoft.Limitless_8wekyb3d8bbwe/LocalCache/UserCfg.opt";
constexpr const char* kSteam2 = "Packages/Microsoft.FlightDashboard_8wekyb3d8bbwe/LocalCache/UserCfg.opt";
constexpr const char* kBoxed = "MSFSPackages/UserCfg.opt";

// Detection reads LOCALAPPDATA and APPDATA, so both are pointed at folders inside the test's own
// program folder. No simulator on the machine can then affect a result.
class SimInstallTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    std::filesystem::create_directories(at("local"));
    std::filesystem::create_directories(at("roaming"));
    ::setenv("LOCALAPPDATA", at("local").c_str(), 1);
    ::setenv("APPDATA", at("roaming").c_str(), 1);
  }
  // The environment belongs to the whole process, so the variables are removed before the folders
  // they name are torn down.
  void TearDown() override {
    ::unsetenv("LOCALAPPDATA");
    ::unsetenv("APPDATA");
    ProgramFolderTest::TearDown();
  }
  // Makes a packages folder with its Community folder, and with Official or Official2024 as asked.
  // Those two mark the generation, so leaving one out gives a folder that exists but does not fit.
  void packages(const std::string& relative, bool official2020, bool official2024) {
    std::filesystem::create_directories(at(relative + "/Community"));
    if (official2020) std::filesystem::create_directories(at(relative + "/Official"));
    if (official2024) std::filesystem::create_directories(at(relative + "/Official2024"));
  }
  // Gives the key and the quoted absolute path without a line end, so that a row can add LF, CR LF
  // or nothing.
  std::string cfgLine(const std::string& relative) const {
    return "InstalledPackagesPath \"" + at(relative).string() + "\"";
  }
  // Keeps the log lines of the detection by their first words, in log order. A new kind of
  // detection message has to be added here, or the rows will not see it.
  std::vector<std::string> detectionLines() const {
    std::vector<std::string> lines;
    for (const auto& line : logLines()) {
      if (line.starts_with("MSFS detection") || line.starts_with("Steam packages") || line.starts_with("UserCfg.opt") ||
          line.starts_with("No UserCfg.opt")) {
        lines.push_back(line);
      }
    }
    return lines;
  }
};

TEST_F(SimInstallTest, FindsThePackagesFolderOfEachLayout) {
  const std::string local = at("local").string();
  const std::string roaming = at("roaming").string();
  struct Row {
    const char* name;
    bool msfs2020;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, content
    std::vector<std::pair<std::string, int>> folders;        // packages folder, 1 Official, 2 Official2024, 3 both
    std::string expected;                                    // relative, or empty
    std::vector<std::string> lines;
  };
  const std::string pk = at("sim/Packages").string();
  const std::vector<Row> rows = {
      {"Store 2020",
       true,
       {{std::string("local/") + kStore2020, "Version 1\n" + cfgLine("sim/Packages") + "\n"}},
       {{"sim/Packages", 1}},
       "sim/Packages",
       {"UserCfg.opt: InstalledPackagesPath=" + pk}},
      {"Store 2024 with CR LF",
       false,
       {{std::string("local/") + kStore2024, "{Graphics\r\n}\r\n" + cfgLine("sim/Packages") + "\r\n"}},
       {{"sim/Packages", 2}},
       "sim/Packages",
       {"UserCfg.opt: InstalledPackagesPath=" + pk}},
      {"Steam packages folder first",
       true,
       {},
       {{"roaming/Microsoft Flight Simulator/Packages", 1}},
       "roaming/Microsoft Flight Simulator/Packages",
       {"Steam packages:" + roaming + "/Microsoft Flight Simulator/Packages"}},
      {"Steam packages folder without Official",
       true,
       {{"roaming/Microsoft Flight Simulator/UserCfg.opt", cfgLine("sim/Packages")}},
       {{"roaming/Microsoft Flight Simulator/Packages", 2}, {"sim/Packages", 1}},
       "sim/Packages",
       {"Steam packages:" + roaming + "/Microsoft Flight Simulator/Packages",
        "MSFS detection, no Store:" + local + "/" + kStore2020, "UserCfg.opt: InstalledPackagesPath=" + pk}},
      {"only boxed",
       true,
       {{std::string("local/") + kBoxed, cfgLine("sim/Packages")}},
       {{"sim/Packages", 1}},
       "sim/Packages",
       {"MSFS detection, no Store:" + local + "/" + kStore2020,
        "MSFS detection, no Steam1:" + roaming + "/Microsoft Flight Simulator/UserCfg.opt",
        "MSFS detection, no Steam2:" + local + "/" + kSteam2, "UserCfg.opt: InstalledPackagesPath=" + pk}},
      {"none",
       false,
       {},
       {},
       "",
       {"MSFS detection, no Store:" + local + "/" + kStore2024,
        "MSFS detection, no Steam1:" + roaming + "/Microsoft Flight Simulator 2024/UserCfg.opt",
        "MSFS detection, no Steam2:" + local + "/" + kSteam2, "MSFS detection, no Boxed:" + local + "/" + kBoxed,
        "No UserCfg.opt found?"}},
      {"2024 without Official2024",
       false,
       {{std::string("local/") + kStore2024, cfgLine("sim/Packages")}},
       {{"sim/Packages", 1}},
       "",
       {"UserCfg.opt: InstalledPackagesPath=" + pk}},
      {"first key line counts",
       true,
       {{std::string("local/") + kStore2020, cfgLine("nowhere") + "\n" + cfgLine("sim/Packages") + "\n"}},
       {{"sim/Packages", 1}},
       "",
       {"UserCfg.opt: InstalledPackagesPath=???"}},
      {"no quotes",
       true,
       {{std::string("local/") + kStore2020, "InstalledPackagesPath " + pk}},
       {{"sim/Packages", 1}},
       "",
       {"UserCfg.opt: InstalledPackagesPath=???"}},
      {"adjacent quotes",
       true,
       {{std::string("local/") + kStore2020, "InstalledPackagesPath \"\"" + pk}},
       {{"sim/Packages", 1}},
       "",
       {"UserCfg.opt: InstalledPackagesPath=???"}},
      // A name longer than any file system takes is a path that does not exist, not a failed start.
      {"name over 255 bytes",
       true,
       {{std::string("local/") + kStore2020, "InstalledPackagesPath \"" + pk + "/" + std::string(300, 'a') + "\""}},
       {{"sim/Packages", 1}},
       "",
       {"UserCfg.opt: InstalledPackagesPath=???"}},
      {"path over the system's limit",
       true,
       {{std::string("local/") + kStore2020, "InstalledPackagesPath \"/" + std::string(5000, 'b') + "\""}},
       {{"sim/Packages", 1}},
       "",
       {"UserCfg.opt: InstalledPackagesPath=???"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Nothing may remain from the row before, since a leftover UserCfg.opt or packages folder
    // could be found in place of this row's.
    std::filesystem::remove_all(at("local"));
    std::filesystem::remove_all(at("roaming"));
    std::filesystem::remove_all(at("sim"));
    std::filesystem::create_directories(at("local"));
    std::filesystem::create_directories(at("roaming"));
    // The log is opened anew for each row, because the comparison below covers all detection lines
    // in it.
    gf_closeLogFile();
    gf_openLogFileAt(at("Log.txt"));
    g_msfs2020.assign(row.msfs2020);
    for (const auto& [path, content] : row.files) writeFile(path, content);
    // The number is a pair of bits: 1 gives Official, 2 gives Official2024, and 3 would set both.
    for (const auto& [path, which] : row.folders) packages(path, which & 1, which & 2);
    const auto found = gf_findPackagesFolder();
    // An empty expectation means an empty path, not the program folder that at() would give for an
    // empty name.
    EXPECT_EQ(found, row.expected.empty() ? std::filesystem::path{} : at(row.expected));
    EXPECT_EQ(detectionLines(), row.lines);
  }
}

TEST_F(SimInstallTest, SimFolderPathUsesTheGenerationsSetting) {
  // The two generations get different paths, so a mix-up of the settings shows in the result.
  g_msfsInstallPath.assign("/d/P");
  g_msfs2024InstallPath.assign("/e/Q");
  g_msfs2020.assign(true);
  EXPECT_EQ(gf_simFolderPath(g_communityFolderName), std::filesystem::path("/d/P/Community"));
  g_msfs2020.assign(false);
  EXPECT_EQ(gf_simFolderPath(g_communityFolderName), std::filesystem::path("/e/Q/Community"));
  // With no install path set, the result is the bare folder name, a relative path.
  g_msfs2024InstallPath.assign("");
  EXPECT_EQ(gf_simFolderPath(g_communityFolderName), std::filesystem::path("Community"));
}

// ---- publishers ----

class PublisherTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    test::gf_resetFakeNeighbours();
    g_dbaseTables = DbaseTables{};
    // The first entry of each publisher is the name reported, and a second one is another text to
    // recognise it by: alphasim in a path gives Alpha. Beta Scenery has just its own name.
    g_publishers = {{"Alpha", "alphasim"}, {"Beta Scenery"}, {"Gamma Works", "gammateam"}};
  }
  // Creates an empty scenery file and returns its absolute path. The content does not matter, as
  // the publisher comes from the path and the manifests around it.
  std::string scenery(const std::string& relative) {
    writeFile(relative, "");
    return at(relative).string();
  }
  // Returned by reference, so that the lines show what the latest call reported, also after the
  // fake's list has been cleared.
  const std::vector<std::string>& report() const { return test::gf_fakeNeighbours().reportLines; }
};

TEST_F(PublisherTest, NamesThePublisherFromPathOrManifest) {
  // An empty lastLine stands for the long message about a manifest without valid publisher info.
  // The loop builds it from the expected manufacturer and creator and the file's path.
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> manifests;  // relative path, content
    std::string file;
    PublisherInfo expected;
    std::string lastLine;
  };
  // This folder name contains none of the texts in the publisher table, so the path decides
  // nothing and the manifest is read.
  const std::string pkg = "sim/Community/beta-egll";
  // The rows follow the order of the search: the simulator's own airport by its folder name, a
  // publisher text in the path, then the manifest's manufacturer and after it the creator. Letter
  // case is ignored when names are matched, as MICROSOFT-AIRPORT and GAMMATEAM show, but not in
  // the file name manifest.json. The nearest manifest ends the walk upwards even when it is empty,
  // so the Beta Scenery one in Community is not reached. A null creator reads as empty, while a
  // number as manufacturer ends in no publisher found.
  const std::vector<Row> rows = {
      {"simulator's own airport",
       {},
       "sim/Official/OneStore/MICROSOFT-AIRPORT-egll/scenery/x.bgl",
       {"simaddon", "", ""},
       "from filename => publisher simaddon"},
      {"publisher in the path",
       {},
       "sim/Community/alphasim-egll/scenery/x.bgl",
       {"Alpha", "", ""},
       "publisher \"Alpha\" found"},
      {"manufacturer",
       {{pkg + "/manifest.json", R"~({"manufacturer":"Beta Scenery","creator":"x"})~"}},
       pkg + "/scenery/world/EGLL.bgl",
       {"Beta Scenery", "Beta Scenery", "x"},
       "from manifest.json: manufacturer \"Beta Scenery\" => publisher \"Beta Scenery\""},
      {"creator",
       {{pkg + "/manifest.json", "{\"manufacturer\":\"Nobody\",\n\"creator\":\"GAMMATEAM studio\"}"}},
       pkg + "/scenery/world/EGLL.bgl",
       {"Gamma Works", "Nobody", "GAMMATEAM studio"},
       "from manifest.json creator \"GAMMATEAM studio\" => publisher \"Gamma Works\""},
      {"neither",
       {{pkg + "/manifest.json", R"~({"manufacturer":"Nobody","creator":null,"title":"EGLL"})~"}},
       pkg + "/scenery/world/EGLL.bgl",
       {"unknown", "Nobody", ""},
       ""},
      {"empty manifest ends the search",
       {{pkg + "/manifest.json", ""}, {"sim/Community/manifest.json", R"~({"manufacturer":"Beta Scenery"})~"}},
       pkg + "/scenery/world/EGLL.bgl",
       {"unknown", "", ""},
       "===> No publisher found"},
      {"not JSON",
       {{pkg + "/manifest.json", "{"}},
       pkg + "/scenery/EGLL.bgl",
       {"unknown", "", ""},
       "===> No publisher found"},
      {"number value",
       {{pkg + "/manifest.json", R"~({"manufacturer":5})~"}},
       pkg + "/scenery/EGLL.bgl",
       {"unknown", "", ""},
       "===> No publisher found"},
      {"top-level array",
       {{pkg + "/manifest.json", "[]"}},
       pkg + "/scenery/EGLL.bgl",
       {"unknown", "", ""},
       "===> No publisher found"},
      {"top-level null", {{pkg + "/manifest.json", "null"}}, pkg + "/scenery/EGLL.bgl", {"unknown", "", ""}, ""},
      // Deep enough to overflow the stack wherever such a value is walked or printed.
      {"deeply nested value",
       {{pkg + "/manifest.json", "{\"manufacturer\":" + std::string(80000, '[') + std::string(80000, ']') + "}"}},
       pkg + "/scenery/EGLL.bgl",
       {"unknown", "", ""},
       "===> No publisher found"},
      {"nearest manifest outside Community",
       {{"other/a/manifest.json", R"~({"creator":"Beta Scenery"})~"},
        {"other/manifest.json", R"~({"creator":"Alpha"})~"}},
       "other/a/b/EGLL.bgl",
       {"Beta Scenery", "", "Beta Scenery"},
       "from manifest.json creator \"Beta Scenery\" => publisher \"Beta Scenery\""},
      {"wrong letter case is no manifest",
       {{"other2/Manifest.json", R"~({"creator":"Alpha"})~"}},
       "other2/EGLL.bgl",
       {"unknown", "", ""},
       "===> No publisher found"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The search walks up through the parent folders, so a manifest left by an earlier row could
    // answer for this one.
    std::filesystem::remove_all(at("sim"));
    std::filesystem::remove_all(at("other"));
    std::filesystem::remove_all(at("other2"));
    test::gf_fakeNeighbours().reportLines.clear();
    for (const auto& [path, content] : row.manifests) writeFile(path, content);
    // The file is made after the manifests and before the search, and its full path is also what
    // the first and the fallback report lines quote.
    const std::string file = scenery(row.file);
    const PublisherInfo info = gf_findPublisher(file);
    EXPECT_EQ(info.publisher, row.expected.publisher);
    EXPECT_EQ(info.manufacturer, row.expected.manufacturer);
    EXPECT_EQ(info.creator, row.expected.creator);
    // Fatal, because front and back of an empty vector are undefined.
    ASSERT_FALSE(report().empty());
    EXPECT_EQ(report().front(), "\nTry find publisher in: " + file);
    const std::string last = row.lastLine.empty()
                                 ? fmt::format(
                                       "no valid info found in manifest about publisher, manufacturer:\"{}\", "
                                       "creator:\"{}\"\\n  {}",
                                       row.expected.manufacturer, row.expected.creator, file)
                                 : row.lastLine;
    EXPECT_EQ(report().back(), last);
  }
}

TEST_F(PublisherTest, ReportsTheManifestSearch) {
  writeFile("sim/Community/beta-egll/manifest.json", "{\"manufacturer\":5}");
  gf_findPublisher(scenery("sim/Community/beta-egll/scenery/EGLL.bgl"));
  // The five lines are the opening line with the file, the start of the search, the manifest
  // found, the exception from the number value, and the closing line.
  ASSERT_EQ(report().size(), 5u);
  EXPECT_EQ(report()[1], "Searching for the manifest file ... ");
  EXPECT_EQ(report()[2], at("sim/Community/beta-egll/manifest.json").string() + " found");
  // Compared by its beginning, as the rest is the text of the exception.
  EXPECT_TRUE(report()[3].starts_with("exception in lf_searchManifest: "));
  // What the line quotes of a value is cut short.
  std::string longValue = "{\"manufacturer\":[";
  // This adds 20000 characters to the array, and the closing 1 keeps it valid JSON without a
  // trailing comma. The value fails for its type, not its syntax, and the report line must stay
  // below 400 characters all the same.
  for (int i = 0; i < 10000; ++i) longValue += "1,";
  longValue += "1]}";
  writeFile("sim/Community/beta-egll/manifest.json", longValue);
  // Cleared so that the count of five covers the second search alone.
  test::gf_fakeNeighbours().reportLines.clear();
  gf_findPublisher(scenery("sim/Community/beta-egll/scenery/EGLL.bgl"));
  ASSERT_EQ(report().size(), 5u);
  EXPECT_TRUE(report()[3].starts_with("exception in lf_searchManifest: "));
  EXPECT_LT(report()[3].size(), 400u);
}

// ---- fixes ----

class FixesTest : public test::ProgramFolderTest {
 protected:
  // The valid models and the airline codes decide which fixes are taken, so both are set to a
  // small known list, and the three fix tables start empty.
  void SetUp() override {
    ProgramFolderTest::SetUp();
    g_dbaseTables = DbaseTables{};
    g_validModels = {"B738", "B737", "A320"};
    g_icaoAirlines = {"DLH", "BAW"};
    g_typeFixes.clear();
    g_pvtFixes.clear();
    g_govFixes.clear();
  }
  // Warnings carry the log marker in front, while the closing line saying the file was read does
  // not.
  std::string marked(const std::string& text) const { return std::string(g_logMarker) + text; }
};

TEST_F(FixesTest, ReadsTypeAndOperatorFixes) {
  // Each entry tries one rule. B73H comes twice and keeps its first correction, B738. ZZ1 and X1
  // are refused, since NOPE and a missing correct attribute name no valid model. An empty wrong
  // text is accepted as a key, and the element called other is ignored, so Q does not appear. In
  // the two operator lists DLH and BAW are airline codes and stay out, a fix without attributes
  // adds an empty text, and GOV may stand in both lists.
  writeFile("input/fixes.xml", R"~(<fixes><fix wrong="B73H" correct="B738"/><fix wrong="B73H" correct="B737"/>
<fix wrong="ZZ1" correct="NOPE"/><fix wrong="X1"/><fix wrong="" correct="A320"/><other wrong="Q" correct="A320"/></fixes>
<PVT_fixes><fix wrong="NJE"/><fix wrong="DLH"/><fix/><fix wrong="GOV"/></PVT_fixes>
<GOV_fixes><fix wrong="GOV"/><fix wrong="GOV"/><fix wrong="BAW"/></GOV_fixes>)~");
  gf_readFixes();
  EXPECT_EQ(g_typeFixes, (std::unordered_map<std::string, std::string>{{"B73H", "B738"}, {"", "A320"}}));
  EXPECT_EQ(g_pvtFixes, (std::set<std::string>{"", "GOV", "NJE"}));
  EXPECT_EQ(g_govFixes, (std::set<std::string>{"GOV"}));
  // The messages come in the order of the sections and, within each, of the entries. The repeated
  // GOV is reported within its own section, not for also being in the PVT list.
  const std::vector<std::string> expected = {
      marked("wrong part of fix: B73H, already exists, skipped"),
      marked("wrong fix ZZ1->NOPE, the latter is not a valid model"),
      marked("wrong fix X1->, the latter is not a valid model"),
      marked("PVT fix DLH is an ICAO airline code? "),
      marked("wrong: GOV, already exists, skipped"),
      marked("GOV fix BAW is an ICAO airline code? "),
      "\"" + at("input/fixes.xml").string() + "\" read",
  };
  EXPECT_EQ(logLines(), expected);
}

TEST_F(FixesTest, AFileWithoutSectionsOnlySaysItWasRead) {
  // The file parses but has none of the three sections, which counts as no fixes and not as an
  // error.
  writeFile("input/fixes.xml", "<nothing/>");
  gf_readFixes();
  EXPECT_TRUE(g_typeFixes.empty());
  EXPECT_EQ(logLines(), (std::vector<std::string>{"\"" + at("input/fixes.xml").string() + "\" read"}));
}

TEST_F(FixesTest, AMissingOrBrokenFileIsUserError3AndKeepsTheTables) {
  // An entry set beforehand shows that a failed read leaves this table as it was.
  g_pvtFixes = {"KEEP"};
  // The null pointer stands for no file at all, the second text for one that breaks off inside a
  // tag. The cast gives both list entries the same type, which the braced list needs.
  for (const char* content : {static_cast<const char*>(nullptr), "<fixes><fix"}) {
    // Removing a file that is not there is no error for std::filesystem, so this also works on the
    // first pass.
    std::filesystem::remove(at("input/fixes.xml"));
    if (content != nullptr) writeFile("input/fixes.xml", content);
    try {
      gf_readFixes();
      // Reached only when the read did not throw. An exception of another type is not caught here,
      // and googletest reports it as a failure.
      ADD_FAILURE() << "read";
    } catch (const UserErrorException& e) {
      // The text starts with the error number 3, and it is the same for a missing and for a broken
      // file.
      EXPECT_EQ(std::string(e.what()), "3: " + at("input/fixes.xml").string() + " (or sections of it) not found?");
    }
    EXPECT_EQ(g_pvtFixes, (std::set<std::string>{"KEEP"}));
  }
}

}  // namespace
}  // namespace kvt
