// The livery scan on small trees: folders, packages, the walk's rules, conversions, bad input.
#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "core/errors.h"
#include "core/settings_keys.h"
#include "liveries/livery_regcodes.h"
#include "liveries/livery_scan.h"
#include "tests/liveries/scan_fixture.h"

namespace kvt {
namespace {

using test::LiveryEnv;

// An aircraft.cfg with one livery per title.
std::string lf_cfg(const std::vector<std::string>& titles, const std::string& airline = "SKW") {
  // The type stands once in [GENERAL] and holds for all liveries of the file, while title and
  // airline are written per section. Sections are numbered from 0, so three titles give fltsim.0
  // to fltsim.2.
  std::string text = "[GENERAL]\nicao_type_designator = A20N\n";
  for (std::size_t i = 0; i < titles.size(); ++i)
    text += "[fltsim." + std::to_string(i) + "]\ntitle = " + titles[i] + "\nicao_airline = " + airline + "\n";
  return text;
}

// A set hides a livery found twice, so tests about double finds also check g_liveries.size().
std::set<std::string> lf_titles() {
  std::set<std::string> titles;
  for (const LiveryData& r : g_liveries) titles.insert(r.title);
  return titles;
}

// Unusable entries in the folder list are logged and passed over without ending the scan, and an
// empty entry does no harm. The missing AIG data is also just a log line.
TEST(LiveryScan, ManualFoldersAreCheckedAndCounted) {
  LiveryEnv env;
  env.write(env / "one/pkg/aircraft.cfg", lf_cfg({"A", "B"}));
  env.write(env / "afile", "x");
  env.write(env / "two/pkg/aircraft.cfg", lf_cfg({"C"}));
  std::filesystem::create_directories(env / "empty");
  const std::string missing = (env / "missing").string(), one = (env / "one").string(), file = (env / "afile").string(),
                    two = (env / "two").string(), empty = (env / "empty").string();
  ASSERT_TRUE(gf_scanLiveryFolders(false, false, {missing, one, "", file, two, empty}));
  EXPECT_EQ(lf_titles(), (std::set<std::string>{"A", "B", "C"}));
  const auto log = env.logLines();
  auto has = [&](const std::string& l) { return std::find(log.begin(), log.end(), l) != log.end(); };
  EXPECT_TRUE(has(missing + " does not exist, skipped!"));
  EXPECT_TRUE(has(file + " is not a folder name, skipped!"));
  EXPECT_TRUE(has("2 liveries found in " + one));
  EXPECT_TRUE(has("1 liverie found in " + two));
  EXPECT_TRUE(has("No liveries found in " + empty));
  EXPECT_TRUE(has("3 in total"));
  EXPECT_TRUE(has("===> reading AIG-regcodes failed?"));
  // Skipped entries use up no number: "one" is second in the list and gets priority 1, "two" is
  // fifth and gets 2.
  for (const LiveryData& r : g_liveries) EXPECT_EQ(r.priority, r.title == "C" ? 2 : 1);
  EXPECT_TRUE(std::filesystem::exists(env / "output/LiveriesScanned.xml"));
}

// The total is logged only when several folders are given. A scan that finds nothing ends with a
// user error and takes the results of the scan before it away.
TEST(LiveryScan, SingleFolderHasNoTotalAndNoLiveriesIsError53) {
  LiveryEnv env;
  env.write(env / "one/aircraft.cfg", lf_cfg({"A"}));
  ASSERT_TRUE(gf_scanLiveryFolders(false, false, {(env / "one").string()}));
  EXPECT_EQ(env.logText().find("in total"), std::string::npos);
  // A value that can't come from this tree, so that the zero checked below shows that the scan
  // reset the counter.
  g_liveryCount.store(5);
  std::filesystem::create_directories(env / "none");
  // Written as try and catch because the message is checked too. ADD_FAILURE is reached only if
  // nothing was thrown.
  try {
    gf_scanLiveryFolders(false, false, {(env / "none").string()});
    ADD_FAILURE() << "no exception";
  } catch (const UserErrorException& e) {
    EXPECT_STREQ(e.what(), "53: no liveries found");
  }
  EXPECT_EQ(g_liveryCount.load(), 0);
  // The first scan succeeded, so this also shows that a failed scan doesn't leave the older result
  // file standing.
  EXPECT_FALSE(std::filesystem::exists(env / "output/LiveriesScanned.xml"));
}

TEST(LiveryScan, ScanEndedByAnErrorLeavesNothingForTheNext) {
  LiveryEnv env;
  env.write(env / "one/aircraft.cfg", lf_cfg({"A"}));
  // A folder name the file system refuses to look up ends the scan with a file-system error.
  const std::string refused = (env / std::string(300, 'x')).string();
  // The good folder stands before the refused one, so the error comes in a scan that also had
  // valid input.
  EXPECT_THROW(gf_scanLiveryFolders(false, false, {(env / "one").string(), refused}),
               std::filesystem::filesystem_error);
  EXPECT_TRUE(gf_reportLines(ScanReport::IncompleteFltsims).empty());
  // The same folder must scan normally after the exception, with no state to be cleared by the
  // caller.
  ASSERT_TRUE(gf_scanLiveryFolders(false, false, {(env / "one").string()}));
  EXPECT_EQ(lf_titles(), (std::set<std::string>{"A"}));
}

// If the Community folder holds packages with known traffic names, only those are walked; if it
// holds none, the whole folder is walked. The second row adds a converted copy, marked by _CVT_,
// which is passed over although its name contains a known one. In the third row one folder name
// contains two known names.
TEST(LiveryScan, AutomaticModeTakesTheKnownPackages) {
  struct Row {
    std::vector<std::string> packages;
    std::set<std::string> walked;  // packages whose liveries are found
    bool community;                // the Community folder itself walked
  };
  const std::vector<Row> rows = {
      {{"aig-aitraffic-oci-beta", "fsltl-traffic-base", "other"},
       {"aig-aitraffic-oci-beta", "fsltl-traffic-base"},
       false},
      {{"aig-aitraffic-oci", "x_CVT_aig-aitraffic-oci", "justflight-aircraft-traffic-fleet"},
       {"aig-aitraffic-oci", "justflight-aircraft-traffic-fleet"},
       false},
      {{"aig-aitraffic-oci-beta-fsltl-traffic-base"}, {"aig-aitraffic-oci-beta-fsltl-traffic-base"}, false},
      {{"acme-fleet", "other"}, {"acme-fleet", "other"}, true},
  };
  for (const Row& row : rows) {
    LiveryEnv env;
    SCOPED_TRACE(row.packages.front());
    const auto sim = env / "sim";
    std::filesystem::create_directories(sim / "Official");
    g_msfs2020.assign(true);
    g_msfsInstallPath.assign(sim.string());
    // Each package's livery has the package name as its title, so the titles found tell which
    // packages were walked.
    for (const std::string& p : row.packages) env.write(sim / "Community" / p / "m/aircraft.cfg", lf_cfg({p}));
    ASSERT_TRUE(gf_scanLiveryFolders(true, true, {}));
    EXPECT_EQ(lf_titles(), row.walked);
    const std::string community = (sim / "Community").string();
    // Compares with the row's flag and so checks both ways: the line must be there when the folder
    // is walked and must be missing when single packages are.
    EXPECT_EQ(env.logHas("Automatic scan found folder: \"" + community + "\""), row.community);
    for (const std::string& p : row.walked)
      if (!row.community) {
        EXPECT_TRUE(env.logHas("Automatic scan found: \"" + (sim / "Community" / p).string() + "\""));
      }
    // The package numbers of automatic mode follow the listing order: nothing is skipped on them.
    EXPECT_FALSE(std::filesystem::exists(env / "output/info/LiveriesSkippedOnPriority.txt"));
    // The setting is global and would otherwise still name this row's folder after env is gone.
    g_msfsInstallPath.assign("");
  }
}

// The file name must be aircraft.cfg exactly, but in upper, lower or mixed case. The words that
// exclude a folder, "airport" and "_CVT_" here, are matched anywhere in its name and with regard
// to case, so "Airport" is walked.
TEST(LiveryScan, WalkRulesForNamesSkipWordsAndLongPaths) {
  LiveryEnv env;
  const auto root = env / "root";
  env.write(root / "a/aircraft.cfg", lf_cfg({"lower"}));
  env.write(root / "b/AIRCRAFT.CFG", lf_cfg({"upper"}));
  env.write(root / "c/Aircraft.Cfg", lf_cfg({"mixed"}));
  env.write(root / "d/aircraft.cfg.bak", lf_cfg({"bak"}));
  env.write(root / "d/aircraft_old.cfg", lf_cfg({"old"}));
  env.write(root / "x-airport-pack/m/aircraft.cfg", lf_cfg({"skipword"}));
  env.write(root / "x_CVT_y/m/aircraft.cfg", lf_cfg({"cvt"}));
  env.write(root / "Airport/m/aircraft.cfg", lf_cfg({"capital"}));
  env.write(root / "airportfile/aircraft.cfg", lf_cfg({"direct"}));  // the folder is not entered
  // The loop adds 14 characters a turn, separator included, so from a root shorter than 200 it
  // stops between 200 and 213. That leaves room for the last name; at 244 or more the unsigned
  // subtraction below would give no usable length.
  std::filesystem::path deep = root;
  while (deep.string().size() < 200) deep /= "deeper_folder";
  // The 1 is for the separator: from 210 characters, 34 letters and a separator make 245. The file
  // then has 245 + 13 = 258.
  deep /= std::string(245 - deep.string().size() - 1, 'd');    // a folder of 245 characters, a file beyond 249
  env.write(deep / "aircraft.cfg", lf_cfg({"at the limit"}));  // reached: its folder was entered before the limit
  // This folder's path has 245 + 6 = 251 characters and so lies beyond the limit of 249.
  env.write(deep / "below/aircraft.cfg", lf_cfg({"beyond"}));  // the long folder is not entered
  ASSERT_TRUE(gf_scanLiveryFolders(false, false, {root.string()}));
  EXPECT_EQ(lf_titles(), (std::set<std::string>{"lower", "upper", "mixed", "capital", "at the limit"}));
}

// A root given by the user is not refused for a skip word in its name: the files directly in it
// are read, but no folder below is entered.
TEST(LiveryScan, SkipWordInTheRootLooksOnlyAtItsOwnFiles) {
  LiveryEnv env;
  const auto root = env / "my-airport-liveries";
  env.write(root / "aircraft.cfg", lf_cfg({"top"}));
  env.write(root / "m/aircraft.cfg", lf_cfg({"below"}));
  ASSERT_TRUE(gf_scanLiveryFolders(false, false, {root.string()}));
  EXPECT_EQ(lf_titles(), (std::set<std::string>{"top"}));
}

// A folder must be read once, however many links lead to it. The first argument of
// create_directory_symlink is the target and the second the link.
TEST(LiveryScan, LinksAreFollowedOnceAndNeverInCircles) {
  LiveryEnv env;
  const auto root = env / "root";
  env.write(root / "pkg/m/aircraft.cfg", lf_cfg({"once"}));
  std::filesystem::create_directory_symlink(root / "pkg", root / "pkg/m/back");  // a loop
  std::filesystem::create_directory_symlink(root / "pkg", root / "alias");       // the same folder again
  env.write(env / "outside/aircraft.cfg", lf_cfg({"linked"}));
  std::filesystem::create_directory_symlink(env / "outside", root / "link");  // a folder elsewhere
  // The target is never created. Such a link must be passed over without ending the scan.
  std::filesystem::create_directory_symlink(env / "nowhere", root / "dangling");
  ASSERT_TRUE(gf_scanLiveryFolders(false, false, {root.string()}));
  // The count is needed beside the titles, because a second find of "once" would not show in the
  // set.
  EXPECT_EQ(g_liveries.size(), 2u);
  EXPECT_EQ(lf_titles(), (std::set<std::string>{"once", "linked"}));
  EXPECT_TRUE(gf_reportLines(ScanReport::IncompleteFltsims).empty());
  const std::string log = env.logText();
  EXPECT_NE(log.find("===> liveries search: " + (root / "pkg/m/back").string() + " links to "), std::string::npos)
      << log;
}

// A link into the root leads to a folder the walk would pass over by itself (a skip word or a
// long real path): it is followed, once; a link to a folder the walk enters anyway is not.
TEST(LiveryScan, LinksIntoTheRootToFoldersTheWalkPassesOverAreFollowed) {
  LiveryEnv env;
  const auto root = env / "root";
  env.write(root / "x-airport-pack/m/aircraft.cfg", lf_cfg({"behind a skip word"}));
  // The link's own path has no skip word, so the livery can be reached through it although the
  // walk never enters x-airport-pack.
  std::filesystem::create_directory_symlink(root / "x-airport-pack/m", root / "skipped");
  std::filesystem::path deep = root / "long";
  while (deep.string().size() < 260) deep /= "deeper_folder";
  env.write(deep / "aircraft.cfg", lf_cfg({"beyond the length"}));
  // The target's path has at least 260 characters, beyond what the walk enters, so the short link
  // is the only way to it.
  std::filesystem::create_directory_symlink(deep, root / "short");
  env.write(root / "pkg/aircraft.cfg", lf_cfg({"walked"}));
  std::filesystem::create_directory_symlink(root / "pkg", root / "again");
  ASSERT_TRUE(gf_scanLiveryFolders(false, false, {root.string()}));
  EXPECT_EQ(lf_titles(), (std::set<std::string>{"behind a skip word", "beyond the length", "walked"}));
  // Three liveries for three titles: "walked" was not read a second time through the link "again".
  EXPECT_EQ(g_liveries.size(), 3u);
  const std::string log = env.logText();
  EXPECT_NE(log.find((root / "again").string() + " links to " + (root / "pkg").string() +
                     ", a folder the walk reaches itself, not entered"),
            std::string::npos)
      << log;
  // A link that is followed gets no such line; it is written for those not entered.
  EXPECT_EQ(log.find((root / "skipped").string() + " links to"), std::string::npos) << log;
}

// Checks how a registration record changes a livery. The third text of the record, if not empty,
// takes precedence over the first as the airline: with "XYZ" and "PVT" the result is PVT. Empty
// texts leave the livery's own values alone.
TEST(LiveryScan, ConversionsFromTheRegistrationRecords) {
  struct Row {
    std::string regcode;
    RegInfo info;
    std::string airline, type;
    bool cargo;
    std::vector<std::string> lines;
  };
  // The report pads the title to 80 columns, and {:80} does the same for the expected lines.
  const std::string t = fmt::format("{:80}", "T");
  // Only fields that really change give a line, with cargo before model. "DABCD" finds the record
  // of D-ABCD, so a missing hyphen doesn't matter, while "N12345" has no record and leaves the
  // livery as it was.
  const std::vector<Row> rows = {
      {"D-ABCD", {"XYZ", "A20N", "PVT", false}, "PVT", "A20N", false, {t + " D-ABCD airl SKW => PVT"}},
      {"D-ABCD", {"XYZ", "A20N", "", false}, "XYZ", "A20N", false, {t + " D-ABCD airl SKW => XYZ"}},
      {"D-ABCD",
       {"SKW", "B738", "", true},
       "SKW",
       "B738",
       true,
       {t + " D-ABCD cargo false => true", t + " D-ABCD model A20N => B738"}},
      {"D-ABCD", {"", "", "", false}, "SKW", "A20N", false, {}},
      {"DABCD", {"XYZ", "A20N", "", false}, "XYZ", "A20N", false, {t + " DABCD airl SKW => XYZ"}},
      {"N12345", {"XYZ", "A20N", "", false}, "SKW", "A20N", false, {}},
  };
  for (const Row& row : rows) {
    LiveryEnv env;
    SCOPED_TRACE(row.regcode);
    // The key stays the same in all rows; only the code of the livery varies, which is what tests
    // the lookup.
    g_dbaseRecords["D-ABCD"] = row.info;
    LiveryData r{"SKW", "A20N", "T", row.regcode, 1, false};
    gf_logConversion(r);
    EXPECT_EQ(r.airline, row.airline);
    EXPECT_EQ(r.type, row.type);
    EXPECT_EQ(r.cargo, row.cargo);
    EXPECT_EQ(gf_reportLines(ScanReport::Conversions), row.lines);
  }
}

// Old reports must not survive into a new scan, where they would pass for its results.
TEST(LiveryScan, PreviousResultsAreRemovedFirst) {
  LiveryEnv env;
  for (const char* f : {"output/info/AircraftCfgWithNoFltsimSection.txt", "output/info/LiveriesSkippedOnPriority.txt",
                        "output/info/AirlineModelConversions.txt", "output/LiveriesScanned.xml",
                        "output/errors/InlineRegcodes.txt", "output/errors/Fixes.txt"})
    env.write(env / f, "old\n");
  env.write(env / "one/aircraft.cfg", lf_cfg({"A"}));
  ASSERT_TRUE(gf_scanLiveryFolders(false, false, {(env / "one").string()}));
  // Once its reports are removed the folder is empty and goes too; this scan has no errors to
  // write, so it isn't made again.
  EXPECT_FALSE(std::filesystem::exists(env / "output/errors"));
  EXPECT_FALSE(std::filesystem::exists(env / "output/info/AirlineModelConversions.txt"));
  EXPECT_NE(test::gf_readFile(env / "output/LiveriesScanned.xml"), "old\n");
  // A folder that cannot go is logged and the scan goes on.
  env.write(env / "output/errors/mine.txt", "keep");
  // The scan deletes its own reports, not whatever else lies in the folder. With a foreign file in
  // it the folder can't be removed, and that file must be left untouched.
  ASSERT_TRUE(gf_scanLiveryFolders(false, false, {(env / "one").string()}));
  EXPECT_NE(env.logText().find("problems with removing previous files: "), std::string::npos);
  EXPECT_EQ(test::gf_readFile(env / "output/errors/mine.txt"), "keep");
}

// A stop is not an error: the scan returns false instead of throwing, writes no files and drops
// the report lines collected so far.
TEST(LiveryScan, StopBeforeTheWalkWritesNothing) {
  LiveryEnv env;
  env.write(env / "one/aircraft.cfg", lf_cfg({"A"}));
  // A line left from before, so that the empty report at the end shows that a stopped scan clears
  // it as well.
  gf_addFix("stale");
  g_stopping.store(true);
  EXPECT_FALSE(gf_scanLiveryFolders(false, false, {(env / "one").string()}));
  // The flag is global, and left set it would stop the scans of later tests.
  g_stopping.store(false);
  EXPECT_FALSE(std::filesystem::exists(env / "output/LiveriesScanned.xml"));
  EXPECT_FALSE(std::filesystem::exists(env / "output/errors"));
  EXPECT_TRUE(gf_reportLines(ScanReport::Fixes).empty());
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

// The order of the folders is their rank, and liveries compete by airline and type. "one" holds
// SKW A20N, so both SKW A20N liveries of "two" are dropped, even "second B", whose title is
// unique. AAL A20N exists only in "two" and stays.
TEST(LiveryScan, PrioritizedManualFoldersKeepTheBestFolder) {
  LiveryEnv env;
  env.write(env / "one/aircraft.cfg", lf_cfg({"first A"}));
  env.write(env / "two/aircraft.cfg", lf_cfg({"second A", "second B"}));
  env.write(env / "two/other/aircraft.cfg", lf_cfg({"second C"}, "AAL"));
  ASSERT_TRUE(gf_scanLiveryFolders(false, true, {(env / "one").string(), (env / "two").string()}));
  EXPECT_EQ(lf_titles(), (std::set<std::string>{"first A", "second C"}));
  EXPECT_EQ(test::gf_readFile(env / "output/info/LiveriesSkippedOnPriority.txt"),
            "SKW A20N \"second A\"\nSKW A20N \"second B\"\n");
  // Put together as a path, so that the separators in the expected text are those of the platform.
  EXPECT_TRUE(env.logHas("2 liveries skipped on priority, see " +
                         (std::filesystem::path("output") / "info" / "LiveriesSkippedOnPriority.txt").string()));
}

// The titles never to use: from the AIG data (entries without registration) and the user's files.
TEST(LiveryScan, DontUseTitlesFromTheAigDataAndTheUserFiles) {
  LiveryEnv env;
  env.write(env / "aig.xml",
            "<AIG-regcodes><livery title=\"AIG never\"/><livery title=\"AIG never\"/>"
            "<livery title=\"with reg\" reg=\"ABC\"/><livery title=\"\"/></AIG-regcodes>");
  // Stands in for the download by copying a local file. copy_file throws if the target exists, so
  // no temp.xml may be left over when the fetch runs. The lambda refers to env and is valid only
  // as long as this test's env lives.
  gf_setAigRegcodesFetch([&](const std::filesystem::path& target) {
    std::filesystem::copy_file(env / "aig.xml", target);
    return true;
  });
  // Combines a byte-order mark, CR LF, a blank line, a title of under nine characters, a line with
  // a code and a repeat. Just one title is left to be excluded, "User never one".
  env.write(env / "input/my_regcodes/mine.TXT",
            "\xEF\xBB\xBFUser never one\r\nshort\r\n\r\nTitle x;D-ABCD\r\nUser never one\r\n");
  env.write(env / "input/my_regcodes/notes.md", "Not a title file at all\n");
  // Installs every title named in the sources, so those missing from the result were taken out by
  // the scan. "Not a title file at all" stays because notes.md is not read.
  env.write(env / "one/aircraft.cfg",
            lf_cfg({"AIG never", "with reg", "User never one", "short", "Title x", "Not a title file at all"}));
  ASSERT_TRUE(gf_scanLiveryFolders(false, false, {(env / "one").string()}));
  EXPECT_EQ(lf_titles(), (std::set<std::string>{"with reg", "short", "Title x", "Not a title file at all"}));
  EXPECT_TRUE(env.logHas("===> don't use title \"AIG never\" not unique in AIG-regcodes"));
  EXPECT_TRUE(env.logHas("1 don't use title read"));
  EXPECT_TRUE(env.logHas("===> don't use title \"User never one\" not unique in file " +
                         (env / "input/my_regcodes/mine.TXT").string()));
  EXPECT_TRUE(env.logHas("1 don't use title read from files in " + (env / "input/my_regcodes").string()));
  EXPECT_FALSE(std::filesystem::exists(env / "input/temp.xml"));
}

}  // namespace
}  // namespace kvt
