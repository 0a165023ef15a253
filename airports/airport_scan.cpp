#include "airports/airport_scan.h"

#include <fmt/format.h>

#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <set>
#include <system_error>

#include "airports/archive_links.h"
#include "airports/generated_file.h"
#include "airports/offline_learning.h"
#include "airports/scan_report.h"
#include "airports/stand_names.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/text_files.h"
#include "core/ui_seam.h"
#include "core/workers.h"
#include "platform/system/winsys.h"
#include "refdata/airport_list.h"
#include "refdata/sim_install.h"

namespace kvt {

namespace fs = std::filesystem;

namespace {

// Scenery files handed to one worker together: for most files the quick test reads only a
// header, far too little work for a thread of its own, and the walk should not wait for disks.
constexpr std::size_t kFilesPerJob = 32;
// Room reserved for the report's lines when a scan starts.
constexpr std::size_t kReportRoom = 2048;
// Paths this long or longer are passed over (the Windows path limit, with room to spare).
constexpr std::size_t kMaxScanPathBytes = 250;

// Package trees that hold no add-on airports (or whose airports are none of ours).
constexpr const char* kSkipWords[] = {"fs-base",       "tutorials",          "aircraft",   "bushtrip",
                                      "discovery",     "point-of-interest",  "simobjects", "vcockpits",
                                      "aig-aitraffic", "justflight-aicraft", "fsltl",      "gsx-pro",
                                      "gsx-world",     "landingchallenge"};
// Scenery files below these are never read although their folders are walked.
constexpr const char* kUnreadWords[] = {"statics", "AFCAD Updates", "_heliports"};

bool lf_containsAny(const std::string& path, const auto& words) {
  for (const char* word : words) {
    if (path.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string lf_what(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// The text a failed file or job is reported with.
std::string lf_failureText(const std::exception_ptr& error) {
  std::string what = lf_what(error);
  return what.empty() ? std::string("failure without text") : what;
}

// The failures of one job (one text per file that failed); taken once.
std::vector<std::string> lf_await(std::future<std::vector<std::string>>& future) {
  try {
    return future.get();
  } catch (...) {
    return {lf_failureText(std::current_exception())};
  }
}

// The job of a batch of scenery files: the quick test of each, and the airports of those that
// pass it. A file that fails ends only its own part; the failures are returned in file order.
std::vector<std::string> lf_scanFiles(const std::vector<fs::path>& files, const std::string& folderText) {
  std::vector<std::string> failures;
  for (const fs::path& file : files) {
    if (gf_stopRequested()) break;
    bool hasAirport = false;
    try {
      hasAirport = lf_hasAirportSection(file);
    } catch (const std::exception& e) {
      gf_addScanReportLine(
          fmt::format("{} airports search in folder {} aborted, cause: {}", "===> ", folderText, e.what()));
      continue;
    }
    if (!hasAirport) continue;
    try {
      lf_toParkingPositions(file);
    } catch (...) {
      // The file and the cause in one line: a job reads many files.
      failures.push_back(fmt::format("{}: {}", win32::gf_pathText(file), lf_failureText(std::current_exception())));
    }
  }
  return failures;
}

// Whether the walk follows the folder link: not when it leads back to a folder above it, nor to
// a place another link led to already.
bool lf_followLink(const fs::path& link, std::set<fs::path>& linkedPlaces) {
  std::error_code error;
  const fs::path place = fs::canonical(link, error);
  if (error) return false;
  const fs::path above = fs::canonical(link.parent_path(), error);
  if (error) return false;
  const std::string placeText = place.string();
  const std::string aboveText = above.string();
  if (aboveText == placeText || aboveText.rfind(placeText + "/", 0) == 0) return false;
  return linkedPlaces.insert(place).second;
}

// The entry's path below the scanned folder as text: what follows the folder's own text (the
// walk builds every path from it), else the lexical comparison of the two paths.
std::string lf_relativeText(const fs::path& path, const std::string& full, const fs::path& folder,
                            const std::string& folderText) {
  if (!folderText.empty() && folderText.back() != fs::path::preferred_separator &&
      full.size() > folderText.size() + 1 && full.starts_with(folderText) &&
      full[folderText.size()] == fs::path::preferred_separator &&
      full[folderText.size() + 1] != fs::path::preferred_separator) {
    return full.substr(folderText.size() + 1);
  }
  return path.lexically_relative(folder).string();
}

}  // namespace

bool lf_isBglFile(const std::string& extension) { return extension == ".BGL" || extension == ".bgl"; }

bool lf_skipScanPath(const std::string& relativePath, const std::string& fullPath) {
  return fullPath.size() >= kMaxScanPathBytes || lf_containsAny(relativePath, kSkipWords);
}

void lf_processAirportRecord(const BglWords& words, std::uint64_t position, std::int64_t length,
                             const std::string& icao, const fs::path& file) {
  AirportScanJob job;
  job.data.icao = icao;
  const bool linked = lf_linkArchivedAirport(job, file);
  if (auto name = g_airportNames.find(icao); name != g_airportNames.end()) job.data.airportName = name->second;
  try {
    lf_readAirportRecord(job, words, position, length);
  } catch (...) {
    gf_addScanReportLines(job.reportLines);
    throw;
  }
  if (job.hasDuplicates) lf_renameDuplicateIds(job);
  const int found = static_cast<int>(job.data.stands.size());
  if (found > job.archivedStands) {
    job.reportLines.push_back(
        fmt::format("{}{} has {} parkpos while archived one has {}", "===> ", icao, found, job.archivedStands));
  }
  if (!linked || (found > job.archivedStands && job.data.publisher != "simaddon")) lf_generateAirportFile(job);
  gf_addScanReportLines(job.reportLines);
}

void lf_toParkingPositions(const fs::path& file) {
  try {
    if (!fs::is_regular_file(file)) return;  // gone since the walk saw it
    const BglWords words = gf_readBglWords(file);
    lf_forEachAirportRecord(words, [&](std::uint64_t position, std::int64_t length, const std::string& icao) {
      lf_processAirportRecord(words, position, length, icao, file);
    });
  } catch (...) {
    gf_logMarkedLine(fmt::format("Exception in lf_toParkingPositions: {}, cause: {}", win32::gf_pathText(file),
                                 lf_failureText(std::current_exception())));
    throw;
  }
}

void lf_scanFolderForBgl(const fs::path& folder) {
  const std::string folderText = folder.string();
  gf_addScanReportLine("Scanning for addon airports in " + folderText);
  std::deque<std::future<std::vector<std::string>>> pending;
  ScanWorkers workers;  // joins every worker of this folder's walk before the walk returns
  const auto options = fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, options, error);
  // Real places of the folder links followed so far: a link back up the tree, or a second link
  // to a place already walked, is not followed again.
  std::set<fs::path> linkedPlaces;
  std::vector<fs::path> batch;
  batch.reserve(kFilesPerJob);
  std::string current;
  bool stopped = false;
  // Hands the batch to a worker; false on a stop (the jobs already running are still awaited).
  const auto startBatch = [&] {
    if (batch.empty()) return true;
    if (gf_stopRequested()) return false;
    auto done = std::make_shared<std::promise<std::vector<std::string>>>();
    pending.push_back(done->get_future());
    const bool started = workers.start([files = std::move(batch), folderText, done] {
      try {
        done->set_value(lf_scanFiles(files, folderText));
      } catch (...) {
        done->set_exception(std::current_exception());
      }
    });
    batch.clear();
    batch.reserve(kFilesPerJob);
    if (!started) {
      pending.pop_back();
      return false;
    }
    // The jobs that have ended are taken in order; the walk never waits for one (the worker
    // slots already bound how many run), so a long job holds up no other.
    while (!pending.empty() && pending.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      const std::vector<std::string> failures = lf_await(pending.front());
      pending.pop_front();
      for (const std::string& failure : failures) {
        gf_addScanReportLine(fmt::format("{} airports search aborted, futs inner, \n{}\n{}\n{}", "===> ", failure,
                                         pending.size(), current));
      }
    }
    return true;
  };
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    bool candidate = false;
    try {
      // Inside: a name the path's text cannot hold (outside the code page) throws here.
      const std::string full = entry.path().string();
      current = full;
      const std::string relative = lf_relativeText(entry.path(), full, folder, folderText);
      std::error_code statusError;
      const bool isFolder = entry.is_directory(statusError);
      if (lf_skipScanPath(relative, full)) {
        if (isFolder) it.disable_recursion_pending();
        continue;
      }
      if (isFolder) {
        if (entry.is_symlink(statusError) && !lf_followLink(entry.path(), linkedPlaces)) it.disable_recursion_pending();
        continue;
      }
      // The quick test for an airport section runs in the worker, beside the reading.
      candidate = entry.is_regular_file() && lf_isBglFile(entry.path().extension().string()) &&
                  !lf_containsAny(relative, kUnreadWords);
    } catch (const std::exception& e) {
      gf_addScanReportLine(
          fmt::format("{} airports search in folder {} aborted, cause: {}", "===> ", folderText, e.what()));
      continue;
    }
    if (!candidate) continue;
    batch.push_back(entry.path());
    if (batch.size() >= kFilesPerJob && !startBatch()) {
      stopped = true;
      break;
    }
  }
  if (!stopped) startBatch();
  if (error) {
    gf_addScanReportLine(fmt::format("{} airports search in folder {} aborted because of iterator problem: {}", "===> ",
                                     folderText, error.message()));
  }
  while (!pending.empty()) {
    const std::vector<std::string> failures = lf_await(pending.front());
    pending.pop_front();
    for (const std::string& failure : failures) {
      gf_addScanReportLine(
          fmt::format("{} airports search in {} aborted, futs outer error: {}", "===> ", folderText, failure));
    }
  }
}

void lf_scanFolder(const fs::path& folder) {
  if (folder.empty()) return;
  std::error_code error;
  if (!fs::exists(folder, error)) {
    gf_showMessage(folder.string() + " does not exist, skipped!", true);
    return;
  }
  if (!fs::is_directory(folder, error)) {
    gf_showMessage(folder.string() + " is not a folder name, skipped!", true);
    return;
  }
  lf_scanFolderForBgl(folder);
}

bool gf_scanAddonAirports(const std::vector<std::string>& extraFolders) {
  // The copy step of an earlier scan works in the folders this one writes.
  gf_waitForOfflineLearningCopies();
  const fs::path report = gf_programPath(g_airportsScanLogFile);
  std::error_code error;
  if (fs::exists(report, error) && !fs::remove(report, error)) {
    gf_logLine("problems with removing previous files (maybe still open?)");
  }
  g_offlineLearningCopies.store(0);
  gf_repaintControls();
  // Each scan tells what it found itself.
  g_scanFoundAirports.store(false);
  gf_startScanReport(kReportRoom);

  std::vector<fs::path> folders(extraFolders.begin(), extraFolders.end());
  if (g_msfs2020.value()) folders.push_back(gf_simFolderPath("Official"));
  folders.push_back(gf_simFolderPath("Community"));
  for (const fs::path& folder : folders) {
    if (!folder.empty()) lf_scanFolder(folder);
  }

  if (gf_writeLines(gf_takeScanReport(), report)) {
    gf_logLine(report.string() + " written");
  } else {
    gf_logMarkedLine("could not write " + report.string());
  }
  gf_clearMessage();
  // Its downloads run on threads of their own; the scan does not wait for them.
  gf_startOfflineLearningCopies();
  const bool found = g_scanFoundAirports.load();
  if (found) gf_logLine("Airports scan successful");
  return found;
}

}  // namespace kvt
