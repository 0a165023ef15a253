#pragma once
// Shared fixture of the run tests: a temp program folder and data folder, the log in the
// temp folder, a recording message line, a fast clock, the program's services table reset, and a
// journal that hooks append to.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "airports/off_loop_work.h"
#include "app/main_loop.h"
#include "app/run.h"
#include "app/run_clock.h"
#include "app/run_services.h"
#include "app/startup.h"
#include "app/stop.h"
#include "core/log.h"
#include "core/message_line.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "liveries/livery_regcodes.h"
#include "liveries/livery_scan.h"
#include "liveries/scanned_liveries_file.h"
#include "refdata/dbase.h"
#include "tests/support/files.h"
#include "tests/support/journal.h"
#include "tests/support/recording_ui.h"
#include "tests/support/run_flags.h"
#include "tests/support/temp_dir.h"
#include "tests/support/waiting.h"

namespace kvt::test {

class RunFixture : public ::testing::Test {
 protected:
  // Pauses of the sequences run this many times faster than real time.
  static constexpr double kClockFactor = 200;

  void SetUp() override {
    root = m_temp.path();
    std::filesystem::create_directories(root / "program" / "docs");
    std::filesystem::create_directories(root / "appdata" / "Kestrove");
    gf_setProgramFolder(root / "program");
    gf_setDataFolder(root / "appdata" / "Kestrove");
    gf_openLogFileAt(root / "program" / "Log.txt");
    gf_resetAllParametersToDefaults();
    ui = std::make_shared<RecordingUi>();
    gf_setUiSink(ui);
    gf_resetMessageLine();  // empty, as a new process finds it (a test before may have left an error)
    clock = std::make_unique<ScaledRunClock>(kClockFactor);
    gf_setRunClock(clock.get());
    gf_programServices() = RunServices{};
    gf_resetRunFlags();
    gf_resetMainLoopState();
    gf_installStopHandler();
    installLiveries();
  }

  // The livery library finds one livery: in an AI-traffic package of the packages folder
  // root/packages when it scans, in the scanned-livery file when it reads back. The registration
  // data is not downloaded.
  void installLiveries() {
    const auto model = root / "packages" / "Community" / "aig-aitraffic-oci" / "SimObjects" / "Airplanes" / "ACME_A20N";
    std::filesystem::create_directories(model);
    std::ofstream(model / "aircraft.cfg") << "[GENERAL]\nicao_type_designator = A20N\n"
                                             "[fltsim.0]\ntitle = \"ACME A20N Skyway\"\nicao_airline = SKW\n";
    g_validModels.insert("A20N");
    g_largeModels.insert("A20N");
    g_icaoAirlines.insert("SKW");
    gf_setAigRegcodesFetch({});
  }
  void writeScannedLiveries() {
    std::filesystem::create_directories(gf_programPath("output"));
    std::ofstream(gf_programPath(g_scannedLiveriesFile))
        << "<liveries>\n\t<liv airl=\"SKW\" type=\"A20N\" title=\"ACME A20N Skyway\" atcid=\"\" />\n</liveries>\n";
  }

  void TearDown() override {
    // Nothing of a sequence may outlive the test.
    EXPECT_TRUE(gf_eventually([] { return gf_runThreadsRunning() == 0 && gf_offLoopJobsGiven() == 0; }))
        << "threads still running";
    gf_joinStopThread();
    gf_endRun();
    gf_setStopHandler(nullptr);
    gf_setRunClock(nullptr);
    gf_setUiSink(nullptr);
    gf_programServices() = RunServices{};
    gf_setAigRegcodesFetch({});
    g_dbaseTables = DbaseTables{};
    // A failed run leaves its log in the test's output, so a failure seen only once can be read.
    if (::testing::Test::HasFailure()) std::cout << "---- program log ----\n" << logText() << "---- end ----\n";
    gf_closeLogFile();
    gf_setProgramFolder(".");
    gf_setDataFolder({});
  }

  std::string logText() const {
    gf_flushLog();
    return gf_readFile(root / "program" / "Log.txt");
  }

  static int occurrences(const std::string& text, const std::string& what) { return gf_occurrences(text, what); }

 private:
  TempDir m_temp;  // before root: the folder exists for the whole test

 protected:
  std::filesystem::path root;
  std::shared_ptr<RecordingUi> ui;
  std::unique_ptr<ScaledRunClock> clock;
  Journal journal;
};

}  // namespace kvt::test
