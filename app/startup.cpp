/*
 * Carries a start from the start message to the run step: reads the settings, puts folders and
 * controls in order, loads the reference data, settles the simulator's install path, reads or
 * scans the liveries, scans the airports when asked, and then goes on into lf_run on the same
 * thread. lf_startUpKSTV is the way in and catches what the steps throw to give up a start.
 * lf_prepare has to run before the scans, because they choose their work from the settings it
 * reads. The two scan settings work as requests: each is cleared once its scan has returned.
 */
#include "app/startup.h"

#include <fmt/format.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "airports/offline_learning.h"
#include "airports/park_airports.h"
#include "airports/scan_files.h"
#include "app/run_services.h"
#include "app/entry.h"
#include "app/run_step.h"
#include "app/status_window.h"
#include "app/stop.h"
#include "app/window_requests.h"
#include "core/day_slot.h"
#include "core/errors.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/message_line.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/settings_load.h"
#include "core/ui_seam.h"
#include "core/workers.h"
#include "links/rt_state.h"
#include "liveries/livery_library.h"
#include "platform/system/winsys.h"
#include "traffic/ai_engine.h"

namespace fs = std::filesystem;

namespace kvt {

// Stays true across restarts within the process, so a later start skips the data base and the
// fixes. It is set after both reads have returned; if one throws, the next start reads both again.
std::atomic<bool> g_referenceDataRead{false};

namespace {

// Every start-up begins the parking percentage here; the park airport's file may change it.
constexpr std::int32_t kStartParkingPercentage = 30;
// The RealTraffic client's installation marker below the per-user application-data folder.
const fs::path kRealTrafficJar{"RealTraffic.jar"};

fs::path lf_at(const fs::path& relative) { return gf_programPath(relative); }

// Makes the last level only, so the parent folder must already be there. An existing path is left
// as it is, and a failure ends the start with a file-system exception that carries the path.
void lf_createFolder(const fs::path& relative) {
  const fs::path p = lf_at(relative);
  if (gf_pathExists(p)) return;
  std::error_code ec;
  fs::create_directory(p, ec);
  if (ec) throw fs::filesystem_error("create_directory", p, ec);
}

// Returns the setting itself and not a copy, so that lf_prepare can strip or fill the path of
// whichever simulator is selected.
StringParameter& lf_selectedInstallKey() { return g_msfs2020.value() ? g_msfsInstallPath : g_msfs2024InstallPath; }

// The control states the preparation sets: part one before the update checks are done, part
// two once the simulator folder is known.
void lf_controlStatesPartOne() {
  // Read once and used for two controls that exclude each other: with the automatic range on, the
  // lateral range is locked and the height limit is open; with it off, the other way round.
  const bool autoRange = g_autoRange.value();
  gf_enableControl(g_customMaxPark, true);
  gf_enableControl(g_autoRange, true);
  gf_enableControl(g_lateralRange, !autoRange);
  gf_enableControl(g_collisionUserAir, true);
  gf_enableControl(g_collisionLiveParkedGnd, true);
  gf_enableControl(g_guidChanges, true);
  gf_enableControl(g_learnSoft, false);
  gf_enableControl(g_blockCallsign, true);
  gf_enableControl(g_autoRangeAboveHeight, autoRange);
  gf_enableControl(g_maxLive, true);
  // There is something to unblock only when a blocked callsign is set.
  gf_enableControl(g_unblockButton, !g_blockCallsign.empty());
  gf_enableControl(g_callsign2ObjectId, false);  // the main loop enables it
}

void lf_controlStatesPartTwo(const RunServices& s) {
  gf_enableControl(g_ligPrioritize, true);
  gf_enableControl(g_parkingPercentage, false);
  s.clearEdit(g_parkingPercentage);
  gf_enableControl(g_maxFitFl, false);
  s.clearEdit(g_maxFitFl);
  // The casts to the common base give the braced list a single element type; without them the
  // range-for could not deduce one from the different parameter classes.
  for (ParameterControl* c :
       {static_cast<ParameterControl*>(&g_scanLiveries), static_cast<ParameterControl*>(&g_ligAutomatic),
        static_cast<ParameterControl*>(&g_msfs2020)})
    gf_enableControl(*c, true);
  gf_enableControl(g_callsignObjectIds, g_msfs2020.value());
  for (ParameterControl* c :
       {static_cast<ParameterControl*>(&g_scanAirports), static_cast<ParameterControl*>(&g_lightAircraft),
        static_cast<ParameterControl*>(&g_helicopters), static_cast<ParameterControl*>(&g_highPerfAircraft),
        static_cast<ParameterControl*>(&g_destination), static_cast<ParameterControl*>(&g_airportRange),
        static_cast<ParameterControl*>(&g_airportHeight), static_cast<ParameterControl*>(&g_initialLoadOnly),
        static_cast<ParameterControl*>(&g_parkSoft), static_cast<ParameterControl*>(&g_parkFake),
        static_cast<ParameterControl*>(&g_week)})
    gf_enableControl(*c, true);
  gf_enableControl(g_flushStaticButton, false);
  for (ParameterControl* c :
       {static_cast<ParameterControl*>(&g_navLightsWhileParked), static_cast<ParameterControl*>(&g_matchingDepth),
        static_cast<ParameterControl*>(&g_collisionUserGnd)})
    gf_enableControl(*c, true);
}

void lf_startUpBody(const RunServices& s) {
  if (!gf_startUpPreparation(s)) return;
  // The preparation looks for a stop after the liveries but not after the airport scan and the
  // file counts, so one that came during those is caught here before the run begins.
  if (gf_stopRequested()) gf_stop(ExitReason::UserClosedSim, 1);
  else lf_run(s);
}

}  // namespace

// False means that a stop was found after the liveries step. Failures do not come back as false;
// they leave as exceptions and end in lf_startUpKSTV.
bool gf_startUpPreparation(const RunServices& s) {
  // The docs folder serves as the sign that the program runs from its own folder. The test comes
  // before lf_prepare, so a start from a wrong place creates no folders there.
  if (!fs::is_directory(lf_at(g_docsFolder))) {
    (void)gf_pathExists(lf_at(g_docsFolder));  // a failing status query is a file-system error
    throw UserErrorException(41, lf_mustRunFromFolderText("{} must be run from the {} folder!"));
  }
  lf_prepare(s);
  lf_createFolder(g_inputFolder / "my_regcodes");
  gf_initWorkerSlots();
  const fs::path scanned = lf_at(g_scannedLiveriesFile);
  // Without a scan the liveries would be read from this file. When it is gone, the scan setting is
  // switched on here, and the call of lf_scanLiveries below reads the setting afresh and scans.
  if (!gf_pathExists(scanned) && !g_scanLiveries.value()) {
    gf_showMessage(fmt::format("File {} is gone, rescan liveries", scanned.string()), true);
    gf_setBoolParameter(g_scanLiveries, true);
    gf_repaintControls();
  }
  // Indexes the window asked to rebuild are emptied before the liveries are read again.
  if (g_clearLiveryIndexesOnRestart.exchange(false)) gf_resetLiveryIndexes();
  lf_scanLiveries(g_scanLiveries.value());
  if (gf_stopRequested()) return false;
  if (g_scanAirports.value()) {
    // The counts show 0 while the scan runs. They are taken again below whether or not a scan ran,
    // so the window also shows the files of earlier scans.
    g_simaddonFileCount.store(0);
    g_thirdpartyFileCount.store(0);
    gf_repaintStatus();
    lf_scanAirports(s);
  }
  g_simaddonFileCount.store(gf_countFiles(lf_at(gf_simTwin(g_mySimaddonFolder, g_mySimaddon2024Folder))));
  g_thirdpartyFileCount.store(gf_countFiles(lf_at(gf_simTwin(g_myThirdpartyFolder, g_myThirdparty2024Folder))));
  gf_repaintStatus();
  return true;
}

void lf_stripCommunitySuffix(StringParameter& key) {
  static constexpr std::string_view kSuffixes[] = {"\\Community", "/Community"};
  const std::string value = key.value();
  for (std::string_view suffix : kSuffixes) {
    // The size test keeps the subtraction from wrapping around on a value shorter than the suffix.
    // "D:\Sim\Community" has 16 characters and the suffix 10, which leaves "D:\Sim". The
    // comparison is exact, so other letter case or a trailing separator leaves the value
    // unchanged, and at most one suffix is removed.
    if (value.size() >= suffix.size() && value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0) {
      key.set(value.substr(0, value.size() - suffix.size()));
      return;
    }
  }
}

void lf_prepareDataFolders() {
  // lf_createFolder makes one level at a time, so in this list a folder has to stand after the one
  // that contains it.
  for (const fs::path* f :
       {&g_outputFolder, &g_outputInfoFolder, &g_outputErrorsFolder, &g_airportsFolder, &g_learnedFolder,
        &g_learned2024Folder, &g_learnedStockFolder, &g_learned2024StockFolder, &g_learnedSimaddonFolder,
        &g_learned2024SimaddonFolder, &g_learnedThirdpartyFolder, &g_learned2024ThirdpartyFolder, &g_mySimaddonFolder,
        &g_myThirdpartyFolder, &g_myThirdparty2024Folder})
    lf_createFolder(*f);
  // The archive is cleared from the inside out: first the files of each subfolder, then the
  // subfolder, and the archive folder itself last.
  if (gf_pathExists(lf_at(g_archiveFolder))) {
    for (const fs::path* f : {&g_archiveStockFolder, &g_archiveSimaddonFolder}) {
      if (gf_pathExists(lf_at(*f))) {
        gf_removeFilesInFolder(lf_at(*f));
        (void)gf_removePath(lf_at(*f));
      }
    }
    if (gf_pathExists(lf_at(g_archiveThirdpartyFolder))) {
      gf_removeFilesRecursive(lf_at(g_archiveThirdpartyFolder));
      (void)gf_removePath(lf_at(g_archiveThirdpartyFolder));
    }
    (void)gf_removePath(lf_at(g_archiveFolder));
  }
  const fs::path regcodes = lf_at(g_inputFolder / "regcodesAIG");
  if (gf_pathExists(regcodes)) {
    gf_removeFilesInFolder(regcodes);
    (void)gf_removePath(regcodes);
  }
  // Runs before lf_prepare reaches readDbase, so these copies in the input folder are removed
  // before the reference data is read.
  for (const fs::path& f : {g_inputFolder / g_aigRegcodesName, g_inputFolder / "dbase.xml"})
    if (gf_pathExists(lf_at(f))) (void)gf_removePath(lf_at(f));
}

// Error 150: with the window the path is typed into the install-path box above the message line;
// headless there is no box, so the text names the line of the settings file to fill in.
std::string lf_noInstallPathText(const StringParameter& installKey) {
  // The answer depends on where the message line is shown, because the text must point to a place
  // where this user can really enter the path.
  if (!gf_messageLineOnTerminal())
    return "No install path detected, type full path to your Community folder above, and press Enter";
  return fmt::format(
      "No install path detected: stop {0}, put the full path to your Community folder into the "
      "value of the {1} line of {2}, and start {0} again",
      "Kestrove", installKey.name, fs::absolute(gf_parametersPath()).lexically_normal().string());
}

void lf_prepare(const RunServices& s) {
  // Must stay first: the simulator choice, the paths and the control states below all come from
  // these settings.
  gf_readAllParameters();
  gf_repaintStatus();
  // Done before the path is copied to g_allInstallPath further down, so that the copy and the box
  // in the window get the shortened form.
  lf_stripCommunitySuffix(lf_selectedInstallKey());
  lf_prepareDataFolders();
  g_userMaxLive.store(g_maxLive.value());
  const bool restarting = g_restarting.load();
  // A restart skips this check. When a newer version is there the service throws, and the start
  // ends before any add-on data is updated.
  if (!restarting) s.checkForNewVersion();
  if (s.simaddonFolderMissing()) s.updateAddonData();
  if (!restarting && !g_msfs2020.value()) s.updateAddonData();
  lf_controlStatesPartOne();
  g_parkingPercentage.assign(kStartParkingPercentage);
  gf_showIntParameter(g_parkingPercentage);
  g_programInstallPath.set(fs::absolute(gf_programFolder()).lexically_normal().string());
  g_nowSlot.store(gf_daySlotNow());
  if (!g_referenceDataRead.load()) {
    s.readDbase();
    s.readFixes();
    g_referenceDataRead.store(true);
  }
  StringParameter& installKey = lf_selectedInstallKey();
  g_allInstallPath.assign(installKey.value());
  gf_enableControl(g_allInstallPath, true);
  gf_showStringParameter(g_allInstallPath);
  // The search runs only when no path is set, so a path the user typed is not replaced. A found
  // folder goes into both the selected simulator's setting and the common one; finding none ends
  // the start with error 150.
  if (g_allInstallPath.empty()) {
    const std::string found = s.findPackagesFolder();
    if (found.empty()) throw UserErrorException(150, lf_noInstallPathText(installKey));
    installKey.set(found);
    g_allInstallPath.assign(found);
    gf_showStringParameter(g_allInstallPath);
  }
  gf_repaintControls();
  const fs::path appData = gf_getShellFolder(win32::CSIDL_APPDATA);
  // The test for an empty folder is needed because joining onto an empty path gives a relative
  // one, and the marker would then be looked for below the current directory.
  g_rtOnThisPc.store(!appData.empty() && gf_pathExists(appData / g_insideSystemsName / kRealTrafficJar));
  gf_showMessage(fmt::format("RealTraffic {}detected at this PC", g_rtOnThisPc.load() ? "" : "not "), true);
  lf_controlStatesPartTwo(s);
  // Turns the whole-number setting into steps of a half that start at 0.5 for 0: a setting of 3
  // gives 2.0, and 4 gives 2.5.
  g_maxFitFl.assign(static_cast<float>(g_maxFit.value()) * 0.5f + 0.5f);
  g_manualLateralRange.store(g_lateralRange.value());
  s.readAirports();
  gf_flushLog();
}

void lf_scanLiveries(bool doScan) {
  const bool automatic = g_ligAutomatic.value();
  const bool prioritized = g_ligPrioritize.value();
  if (doScan) {
    gf_showMessage(fmt::format("Scanning {}for liveries ...", prioritized && !automatic ? "prioritized " : ""), false);
    gf_logLine(fmt::format("\n++++++++++++++++++++++++ liveries scan {} starts ++++++++++++++++++++++++++++++++",
                           automatic ? "automatic" : "manual"));
  } else {
    gf_logLine("\n++++++++++++++++++++++++ liveries scan starts ++++++++++++++++++++++++++++++++");
  }
  std::vector<std::string> folders;
  folders.reserve(g_lfolders.size());
  // Only a manual scan uses the folder list; an automatic scan or a plain read passes it on empty.
  // Unset entries are skipped, and if none is left the start ends with error 48 while the scan
  // setting is still on.
  if (doScan && !automatic) {
    for (const StringParameter& f : g_lfolders)
      if (!f.empty()) folders.push_back(f.value());
    if (folders.empty())
      throw UserErrorException(
          48, "Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check Liveries automatic)");
  }
  gf_scanOrReadLiveries(doScan, automatic, prioritized, folders);
  // Reached only when the scan returned without throwing, so a scan that failed is asked for again
  // at the next start.
  if (doScan) {
    gf_setBoolParameter(g_scanLiveries, false);
    gf_repaintControls();
  }
  gf_logLine("-------------------------- liveries scan ends   --------------------------------\n");
}

void lf_scanAirports(const RunServices& s) {
  gf_showMessage("Scanning for addon airports ...", false);
  gf_logLine("\n++++++++++++++++++++++++ airports scan starts +++++++++++++++++++++++++++++");
  // The names are loaded for the length of the scan and cleared after it. An exception in between
  // skips the clearing.
  s.readAirportNames();
  gf_waitForOfflineLearningCopies();  // the copies of an earlier scan work in these folders
  // What the last scan wrote makes room for this one's; the user's own files there stay.
  if (g_msfs2020.value()) gf_removeScanWrittenFiles(lf_at(g_mySimaddonFolder));
  gf_removeScanWrittenFiles(lf_at(gf_simTwin(g_myThirdpartyFolder, g_myThirdparty2024Folder)));
  std::vector<std::string> extraFolders;
  extraFolders.reserve(10);
  // Finding no add-on airport is a warning only: the request is cleared all the same and the start
  // goes on.
  if (!gf_scanAddonAirports(extraFolders)) gf_showMessage("Warning: Scan has not found any add-on airports", true);
  gf_setBoolParameter(g_scanAirports, false);
  gf_repaintControls();
  s.clearAirportNames();
  gf_logLine("-------------------------- airports scan ends    ----------------------------\n");
}

void lf_startUpKSTV(const RunServices& services) {
  // A start message that arrives while a stop is under way starts nothing: the stop decides
  // what follows.
  if (g_stopping.load()) return;
  // Covers the run as well as the preparation, since lf_run is called from inside the body and
  // returns only when the run is over.
  try {
    lf_startUpBody(services);
  } catch (...) {
    lf_handleException("lf_startUpKSTV");
  }
}

}  // namespace kvt
