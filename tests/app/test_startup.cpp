// The start-up sequence in a temp program folder, with the reference data and the simulator
// link standing in: the folder check, the data folders, the settings, the update checks and
// the reference data once per process, the install path, the RealTraffic detection, the
// livery and airport scan switches.
#include <fmt/format.h>

#include <cstdlib>
#include <stdexcept>

#include "airports/offline_learning.h"
#include "airports/scan_files.h"
#include "core/errors.h"
#include "core/message_line.h"
#include "core/paths.h"
#include "links/rt_state.h"
#include "liveries/livery_library.h"
#include "run_fixture.h"

namespace kvt::test {
namespace {

namespace fs = std::filesystem;

class StartupTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    const char* old = std::getenv("APPDATA");
    oldAppData = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("APPDATA", (root / "appdata").c_str(), 1);
    g_referenceDataRead = false;
    gf_resetLiveryIndexes();  // each test is a fresh program: the first start-up builds the indexes
    fs::create_directories(root / "program" / "input");
    packages = root / "packages";
    fs::create_directories(packages / "Community");
    RunServices& s = gf_programServices();
    auto at = [this](const char* what) { return [this, what] { journal.add(what); }; };
    s.checkForNewVersion = at("checkForNewVersion");
    s.updateAddonData = at("updateAddonData");
    s.readDbase = at("readDbase");
    s.readFixes = at("readFixes");
    s.readAirports = at("readAirports");
    s.findPackagesFolder = [this] {
      journal.add("findPackagesFolder");
      return packages.string();
    };
    s.readAirportNames = at("readAirportNames");
    s.reserveSimQueues = at("reserveSimQueues");
    // The run ends before it waits for the simulator: the user closed.
    s.startSimThread = [this] {
      journal.add("startSimThread");
      g_userClosed = true;
    };
    // A scan result is there, so no rescan is forced.
    writeScannedLiveries();
  }
  void TearDown() override {
    if (oldAppData) setenv("APPDATA", oldAppData->c_str(), 1);
    else unsetenv("APPDATA");
    RunFixture::TearDown();
  }
  // The start-up reads the settings file: a key is set for it by saving it.
  static void save(BoolParameter& key, bool value) {
    key.assign(value);
    key.save();
  }
  bool shown(const std::string& entry) const { return ui->journal.count(entry) > 0; }

  std::optional<std::string> oldAppData;
  fs::path packages;
};

TEST_F(StartupTest, WithoutDocsFolderNothingStarts) {
  fs::remove_all(root / "program" / "docs");
  lf_startUpKSTV(gf_programServices());
  EXPECT_TRUE(shown("error:41: Kestrove must be run from the Kestrove folder!"));
  EXPECT_FALSE(fs::exists(gf_programPath("airports")));
  EXPECT_TRUE(journal.entries().empty());
  EXPECT_EQ(gf_runThreadsRunning(), 0);
  EXPECT_FALSE(gf_offlineLearningCopiesRunning());
}

TEST_F(StartupTest, StepsInOrderThenTheRun) {
  save(g_msfs2020, false);
  save(g_scanAirports, true);
  lf_startUpKSTV(gf_programServices());
  const std::vector<std::string> expected = {"checkForNewVersion", "updateAddonData",    "readDbase",
                                             "readFixes",          "findPackagesFolder", "readAirports",
                                             "readAirportNames",   "reserveSimQueues",   "startSimThread"};
  EXPECT_EQ(journal.entries(), expected);
  // The data folders.
  // (output/errors is made too, and the livery scan removes it again while it has nothing to report.)
  for (const char* f : {"output", "output/info", "airports", "airports/learned/stock", "airports/learned2024/simaddon",
                        "airports/learned/thirdparty", "airports/my_simaddon", "airports/my_thirdparty",
                        "airports/my_thirdparty2024", "input/my_regcodes"})
    EXPECT_TRUE(fs::is_directory(gf_programPath(f))) << f;
  // The settings: written with the detected path, the program folder recorded.
  EXPECT_EQ(g_msfs2024InstallPath.value(), packages.string());
  EXPECT_EQ(g_allInstallPath.value(), packages.string());
  EXPECT_EQ(fs::path(g_programInstallPath.value()), fs::absolute(root / "program").lexically_normal());
  EXPECT_EQ(g_parkingPercentage.value(), 30);
  EXPECT_TRUE(fs::exists(gf_parametersPath()));
  EXPECT_TRUE(shown("message:RealTraffic not detected at this PC"));
  EXPECT_TRUE(g_referenceDataRead.load());
  EXPECT_EQ(gf_runThreadsRunning(), 0);
  EXPECT_FALSE(gf_offlineLearningCopiesRunning());
  const std::string log = logText();
  EXPECT_LT(log.find("liveries scan"), log.find("airports scan starts"));
  // The livery step ends with the indexes built: the count for the window, the summary in the log.
  EXPECT_EQ(g_liveryCount.load(), 1);
  EXPECT_TRUE(g_liveriesProcessed.load());
  EXPECT_LT(log.find("\nProcessing scanned liveries\n"), log.find("liveries scan ends"));
  EXPECT_NE(log.find("1 airlines, 1 pax aircraft models and 0 cargo aircraft models"), std::string::npos);
}

TEST_F(StartupTest, RestartSkipsUpdateChecksAndReadsReferenceDataOncePerProcess) {
  save(g_msfs2020, false);
  lf_startUpKSTV(gf_programServices());
  g_userClosed = false;
  g_restarting = true;  // as a RESTART stop leaves it
  journal.clear();
  lf_startUpKSTV(gf_programServices());
  EXPECT_EQ(journal.count("checkForNewVersion"), 0);
  EXPECT_EQ(journal.count("updateAddonData"), 0);
  EXPECT_EQ(journal.count("readDbase"), 0);
  EXPECT_EQ(journal.count("readFixes"), 0);
  EXPECT_EQ(journal.count("readAirports"), 1);
  EXPECT_EQ(journal.count("reserveSimQueues"), 1);
}

TEST_F(StartupTest, MissingAddonFolderIsInstalledAlsoOnARestart) {
  g_restarting = true;
  gf_programServices().simaddonFolderMissing = [] { return true; };
  lf_startUpKSTV(gf_programServices());
  EXPECT_EQ(journal.count("updateAddonData"), 1);
  EXPECT_EQ(journal.count("checkForNewVersion"), 0);
}

TEST_F(StartupTest, FailedReferenceDataIsReadAgainNextStart) {
  int calls = 0;
  gf_programServices().readDbase = [&] {
    if (++calls == 1) throw UserErrorException(60, "data base unreadable");
  };
  lf_startUpKSTV(gf_programServices());
  EXPECT_TRUE(shown("error:60: data base unreadable"));
  EXPECT_FALSE(g_referenceDataRead.load());
  lf_startUpKSTV(gf_programServices());
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(g_referenceDataRead.load());
}

TEST_F(StartupTest, NoInstallPathStopsWithError150) {
  gf_programServices().findPackagesFolder = [] { return std::string(); };
  lf_startUpKSTV(gf_programServices());
  EXPECT_TRUE(
      shown("error:150: No install path detected, type full path to your Community folder above, and press Enter"));
  EXPECT_EQ(journal.count("readAirports"), 0);
}

TEST_F(StartupTest, HeadlessError150SaysWhichLineOfWhichFileToFill) {
  // Without a window there is no install-path box "above": the text names the settings file and its
  // key for the simulator chosen.
  gf_programServices().findPackagesFolder = [] { return std::string(); };
  struct Headless {
    Headless() { gf_echoMessageLineToTerminal(true); }
    ~Headless() { gf_echoMessageLineToTerminal(false); }
  } headless;
  struct Case {
    bool msfs2020;
    const char* key;
  };
  for (const Case c : {Case{true, "MSFS_INSTALL_PATH"}, Case{false, "MSFS_2024_INSTALL_PATH"}}) {
    SCOPED_TRACE(c.key);
    save(g_msfs2020, c.msfs2020);
    ui->journal.clear();
    lf_startUpKSTV(gf_programServices());
    EXPECT_TRUE(
        shown(fmt::format("error:150: No install path detected: stop Kestrove, put the full path to your "
                          "Community folder into the value of the {} line of {}, and start Kestrove again",
                          c.key, fs::absolute(gf_parametersPath()).lexically_normal().string())));
  }
}

TEST_F(StartupTest, RealTrafficOnThisPcIsDetected) {
  fs::create_directories(root / "appdata" / "InsideSystems");
  std::ofstream(root / "appdata" / "InsideSystems" / "RealTraffic.jar") << "x";
  lf_startUpKSTV(gf_programServices());
  EXPECT_TRUE(shown("message:RealTraffic detected at this PC"));
  EXPECT_TRUE(g_rtOnThisPc.load());
}

TEST_F(StartupTest, CommunitySuffixIsStripped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\MSFS\\Packages\\Community", "C:\\MSFS\\Packages"},
      {"/home/u/Packages/Community", "/home/u/Packages"},
      {"/home/u/Packages/Community.old", "/home/u/Packages/Community.old"},
      {"/home/u/Packages", "/home/u/Packages"},
      {"", ""},
  };
  for (const auto& [stored, expected] : cases) {
    g_msfsInstallPath.set(stored);
    lf_stripCommunitySuffix(g_msfsInstallPath);
    EXPECT_EQ(g_msfsInstallPath.value(), expected) << stored;
  }
}

TEST_F(StartupTest, DataFoldersTidyTheOldArchiveTree) {
  for (const char* f :
       {"airports/archive/stock", "airports/archive/simaddon", "airports/archive/thirdparty/a/b", "input/regcodesAIG"})
    fs::create_directories(gf_programPath(f));
  for (const char* f : {"airports/archive/stock/EHAM.xml", "airports/archive/thirdparty/a/b/EGLL.xml",
                        "input/regcodesAIG/r.xml", "input/AIG-regcodes.xml", "input/dbase.xml"})
    std::ofstream(gf_programPath(f)) << "x";
  lf_prepareDataFolders();
  EXPECT_FALSE(fs::exists(gf_programPath("airports/archive")));
  EXPECT_FALSE(fs::exists(gf_programPath("input/regcodesAIG")));
  EXPECT_FALSE(fs::exists(gf_programPath("input/AIG-regcodes.xml")));
  EXPECT_FALSE(fs::exists(gf_programPath("input/dbase.xml")));
  EXPECT_TRUE(fs::is_directory(gf_programPath("airports/learned2024/thirdparty")));
}

TEST_F(StartupTest, ArchiveThatCannotBeEmptiedEndsTheStartUp) {
  fs::create_directories(gf_programPath("airports/archive/simaddon/stray"));
  std::ofstream(gf_programPath("airports/archive/simaddon/stray/x.xml")) << "x";
  EXPECT_ANY_THROW(lf_prepareDataFolders());
  lf_startUpKSTV(gf_programServices());
  EXPECT_EQ(journal.count("checkForNewVersion"), 0);
  EXPECT_TRUE(fs::exists(gf_programPath("airports/archive/simaddon/stray/x.xml"))) << "nothing of the user's lost";
}

TEST_F(StartupTest, GoneScanResultSwitchesTheLiveryScanOnForOneStart) {
  fs::remove(gf_programPath(g_scannedLiveriesFile));
  save(g_ligAutomatic, true);
  save(g_scanLiveries, false);
  lf_startUpKSTV(gf_programServices());
  EXPECT_EQ(
      ui->journal.count("message:File " + gf_programPath(g_scannedLiveriesFile).string() + " is gone, rescan liveries"),
      1);
  EXPECT_FALSE(g_scanLiveries.value()) << "switched off again after the scan";
  EXPECT_NE(logText().find("liveries scan automatic starts"), std::string::npos);
}

TEST_F(StartupTest, ManualLiveryScanWithoutFoldersIsError48) {
  save(g_scanLiveries, true);
  save(g_ligAutomatic, false);
  for (StringParameter& f : g_lfolders) f.set("");
  lf_startUpKSTV(gf_programServices());
  EXPECT_TRUE(shown(
      "error:48: Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check Liveries automatic)"));
  EXPECT_EQ(journal.count("reserveSimQueues"), 0);
}

// The scan removes what the last scan wrote; the user's own files there stay.
TEST_F(StartupTest, AirportScanClearsItsOwnFilesAndSwitchesItselfOff) {
  save(g_scanAirports, true);
  save(g_msfs2020, true);
  fs::create_directories(gf_programPath("airports/my_thirdparty"));
  const fs::path old = gf_programPath("airports/my_thirdparty/OLD.xml");
  ASSERT_EQ(gf_writeScanFile(old, [&] { return static_cast<bool>(std::ofstream(old) << "x"); }), ScanWrite::Written);
  std::ofstream(gf_programPath("airports/my_thirdparty/MINE.xml")) << "mine";
  lf_startUpKSTV(gf_programServices());
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(gf_programPath("airports/my_thirdparty/MINE.xml")));
  EXPECT_FALSE(g_scanAirports.value());
  EXPECT_TRUE(shown("message:Warning: Scan has not found any add-on airports"));
  EXPECT_EQ(journal.count("readAirportNames"), 1);
}

// The whole cycle with the window's part played by the test: the start message starts a
// start-up thread; a RESTART stop runs the start-up again in the same process; the close
// button's stop ends it with one exit.
TEST_F(StartupTest, RestartRunsTheStartUpAgainInTheSameProcess) {
  RunServices& s = gf_programServices();
  s.reserveSimQueues = [this] { journal.add("reserveSimQueues"); };
  s.flightRunning = [] { return false; };  // the run waits for the simulator's flight
  std::atomic<int> startUps{0};
  std::atomic<int> exits{0};
  // The window's start message: a new run whose run thread is the start-up.
  auto startMessage = [&] {
    ++startUps;
    gf_beginRun(lf_startUpKSTV);
  };
  s.postToWindow = [&](unsigned m) {
    journal.add(m == kWmStart ? "post:start" : "post:exit");
    if (m == kWmStart) startMessage();
    if (m == kWmExit) ++exits;
  };
  startMessage();
  ASSERT_TRUE(gf_eventually([&] { return journal.count("startSimThread") == 1; }));
  gf_stop(ExitReason::Restart, 1);
  ASSERT_TRUE(gf_eventually([&] { return journal.count("startSimThread") == 2; }));
  EXPECT_TRUE(g_restarting.load());
  gf_stop(ExitReason::UserClosedSim, 0);
  ASSERT_TRUE(gf_eventually([&] { return exits.load() == 1; }));
  gf_joinStopThread();
  gf_endRun();
  EXPECT_EQ(startUps.load(), 2);
  EXPECT_EQ(journal.count("post:start"), 1);
  EXPECT_EQ(journal.count("checkForNewVersion"), 1);
  EXPECT_EQ(journal.count("readDbase"), 1);
  EXPECT_EQ(journal.count("readAirports"), 2);
  const std::string log = logText();
  EXPECT_EQ(occurrences(log, "Exiting: RESTART"), 1);
  EXPECT_EQ(occurrences(log, "Exiting: USER CLOSED SIM"), 1);
  EXPECT_LT(log.find("Restarting after 1 seconds"), log.find("Exiting: USER CLOSED SIM"));
}

}  // namespace
}  // namespace kvt::test
