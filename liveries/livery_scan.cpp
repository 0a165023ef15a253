// The livery scan driver and its folder walk.
#include "liveries/livery_scan.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/errors.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/text.h"
#include "core/ui_seam.h"
#include "core/workers.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/ivao_packages.h"
#include "liveries/livery_library.h"
#include "liveries/livery_regcodes.h"
#include "liveries/scan_reports.h"
#include "liveries/scanned_liveries_file.h"
#include "platform/system/winsys.h"
#include "refdata/lookups.h"
#include "refdata/sim_install.h"

namespace kvt {

namespace fs = std::filesystem;

namespace {

// Folders whose path holds one of these words are not descended into (scenery and tool packages).
constexpr std::array<std::string_view, 9> kSkipWords = {"airport",   "lvfr",     "mkstudios", "simwings", "fsdreamteam",
                                                        "navigraph", "flytampa", "inibuilds", "_CVT_"};

LiveryWorker g_ordinaryWorker;
LiveryWorker g_ivaoWorker;

std::list<LiveryData> lf_runOrdinary(std::int32_t priority, const fs::path& path) {
  return g_ordinaryWorker ? g_ordinaryWorker(priority, path) : gf_searchLiveriesInFile(priority, path);
}

std::list<LiveryData> lf_runIvao(std::int32_t priority, const fs::path& path) {
  return g_ivaoWorker ? g_ivaoWorker(priority, path) : gf_searchIvaoLiveriesInFile(priority, path);
}

bool lf_hasSkipWord(std::string_view path) {
  return std::any_of(kSkipWords.begin(), kSkipWords.end(),
                     [&](std::string_view w) { return path.find(w) != std::string_view::npos; });
}

// Whether the walk descends into a folder of this path by itself (links aside).
bool lf_walkEnters(std::string_view path) { return !lf_hasSkipWord(path) && path.size() <= kMaxWalkedPathLength; }

// The file name is aircraft.cfg in any ASCII letter case.
bool lf_isAircraftCfgName(const fs::path& path) {
  const std::string& text = win32::gf_pathText(path);
  const std::size_t slash = text.rfind(static_cast<char>(fs::path::preferred_separator));
  const std::string_view name = std::string_view(text).substr(slash == std::string::npos ? 0 : slash + 1);
  return name.size() == 12 && gf_equalsUpper("AIRCRAFT.CFG", name);
}

// The walk's worker threads: at most g_maxWorkers, each taking the next file from a queue. The
// threads belong to the walk and are joined before it returns, on every way out.
class WorkerPool {
 public:
  WorkerPool() {
    const int n = std::max(1, g_maxWorkers.load());
    for (int i = 0; i < n; ++i) {
      try {
        m_threads.emplace_back([this] { run(); });
      } catch (const std::system_error& e) {
        gf_logMarkedLine(fmt::format("liveries search: worker thread not started: {}", e.what()));
        break;
      }
    }
  }
  ~WorkerPool() { close(false); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::packaged_task<std::list<LiveryData>()> task) {
    if (m_threads.empty()) {  // no thread could be started: the start-up thread reads the file itself
      task();
      return;
    }
    {
      std::lock_guard lock(m_mutex);
      m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
  }
  // Ends the threads once the queue is done; with dropQueued the files not yet started are left
  // (their results report a broken promise).
  void close(bool dropQueued) {
    {
      std::lock_guard lock(m_mutex);
      m_closed = true;
      if (dropQueued) m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
      if (t.joinable()) t.join();
  }

 private:
  void run() {
    for (;;) {
      std::packaged_task<std::list<LiveryData>()> task;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_closed || !m_queue.empty(); });
        if (m_queue.empty()) return;
        task = std::move(m_queue.front());
        m_queue.pop_front();
      }
      g_runningWorkers.fetch_add(1);
      task();  // a worker's exception goes into its result
      g_runningWorkers.fetch_sub(1);
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::packaged_task<std::list<LiveryData>()>> m_queue;
  bool m_closed = false;
  std::vector<std::thread> m_threads;
};

// Results the walk holds per worker before it waits for the oldest: enough that one slow file does
// not stop the walk while the workers go on with the files after it, few enough that the finished
// lists waiting behind it stay small.
constexpr std::size_t kHeldResultsPerWorker = 8;

// One walk's worker results in discovery order (the files still queued included). The workers
// finish in any order; the walk takes every finished result at the front as it goes, without
// waiting, and waits for the oldest only while more than kHeldResultsPerWorker results per worker
// are held. The records taken are appended to g_liveries in discovery order.
class PendingResults {
 public:
  void add(std::future<std::list<LiveryData>> future) { m_pending.push_back(std::move(future)); }
  // Takes the finished results at the front, then the oldest while too many are held.
  void takeReady() {
    while (!m_pending.empty() && m_pending.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      takeOldest("liveries search aborted, futs inner, {}", true);
    const std::size_t bound = static_cast<std::size_t>(std::max(1, g_maxWorkers.load())) * kHeldResultsPerWorker;
    while (m_pending.size() > bound) takeOldest("liveries search aborted, futs inner, {}", true);
  }
  // Takes every result, oldest first; after a stop they are only waited for.
  void drain(bool merge) {
    while (!m_pending.empty()) takeOldest("liveries search aborted, futs outer, {}", merge);
  }

 private:
  void takeOldest(std::string_view failureFormat, bool merge) {
    std::future<std::list<LiveryData>> oldest = std::move(m_pending.front());
    m_pending.pop_front();
    try {
      std::list<LiveryData> records = oldest.get();
      if (merge) g_liveries.splice(g_liveries.end(), records);
    } catch (const std::exception& e) {
      if (merge) gf_logMarkedLine(fmt::format(fmt::runtime(failureFormat), e.what()));
    }
  }

  std::deque<std::future<std::list<LiveryData>>> m_pending;
};

// Directory links already followed in this walk (their targets), to enter a linked folder once and
// never follow a link back into a folder it sits in.
class LinkGuard {
 public:
  explicit LinkGuard(const fs::path& root) : m_walkedRoot(root) {
    std::error_code ec;
    m_root = fs::weakly_canonical(root, ec);
  }
  // False (logged) when the linked folder must not be entered.
  bool mayEnter(const fs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_symlink(ec)) return true;
    const fs::path target = fs::canonical(entry.path(), ec);
    if (ec) return true;  // the status query of the walk reports a broken link
    const fs::path linkFolder = fs::weakly_canonical(entry.path().parent_path(), ec);
    const char* reason = nullptr;
    if (lf_isWithin(linkFolder, target)) reason = "a folder it lies in";
    else if (lf_isWithin(target, m_root) && lf_walkReaches(target)) reason = "a folder the walk reaches itself";
    else if (!m_targets.insert(target).second) reason = "a folder already walked";
    if (reason) {
      gf_logMarkedLine(fmt::format("liveries search: {} links to {}, {}, not entered", gf_pathText(entry.path()),
                                   gf_pathText(target), reason));
      return false;
    }
    return true;
  }

 private:
  // True when inner is outer or lies below it.
  static bool lf_isWithin(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    for (auto i = inner.begin(); o != outer.end(); ++i, ++o)
      if (i == inner.end() || *i != *o) return false;
    return true;
  }

  // Whether the walk enters the folder (a real path inside the root) by itself: every folder on
  // the way down from the root passes the walk's tests. A folder it passes over (a skip word, a
  // path too long) is reached through the link alone.
  bool lf_walkReaches(const fs::path& target) const {
    fs::path walked = m_walkedRoot;
    for (const fs::path& part : target.lexically_relative(m_root)) {
      if (part == ".") continue;
      walked /= part;
      if (!lf_walkEnters(win32::gf_pathText(walked))) return false;
    }
    return true;
  }

  fs::path m_walkedRoot;  // as the walk spells it
  fs::path m_root;        // its real path
  std::set<fs::path> m_targets;
};

}  // namespace

void gf_setLiveryWorkers(LiveryWorker ordinary, LiveryWorker ivao) {
  g_ordinaryWorker = std::move(ordinary);
  g_ivaoWorker = std::move(ivao);
}

void gf_removePreviousScanFiles() {
  const std::array<fs::path, 11> files = {
      gf_scanReportPath(ScanReport::EmptyCfgFiles),
      gf_scanReportPath(ScanReport::SkippedOnPriority),
      gf_scanReportPath(ScanReport::Conversions),
      g_scannedLiveriesFile,
      g_inlineRegcodesFile,
      gf_scanReportPath(ScanReport::InvalidAirlines),
      gf_scanReportPath(ScanReport::InvalidModels),
      gf_scanReportPath(ScanReport::Fixes),
      gf_scanReportPath(ScanReport::InvalidCfgFiles),
      gf_scanReportPath(ScanReport::IncompleteFltsims),
      g_outputErrorsFolder,
  };
  try {
    for (const fs::path& file : files) gf_removeFileIfExists(gf_programPath(file));
  } catch (const std::exception& e) {
    gf_logLine(fmt::format("problems with removing previous files: {}", e.what()));
  }
}

void gf_automaticScan(const fs::path& community, std::vector<std::string>& found) {
  for (const fs::directory_entry& entry : fs::directory_iterator(community)) {
    const std::string path = gf_pathText(entry.path());
    const std::string name = entry.path().filename().string();
    const bool cvt = path.find("_CVT_") != std::string::npos;
    const bool known = (!cvt && name.find("aig-aitraffic-oci") != std::string::npos) ||
                       name.find("fsltl-traffic-base") != std::string::npos ||
                       name.find("justflight-aircraft-traffic-fleet") != std::string::npos;
    if (!known) continue;
    gf_logLine(fmt::format("Automatic scan found: \"{}\"", path));
    found.push_back(path);
  }
}

bool gf_searchLiveriesInFolder(std::int32_t priority, const fs::path& root) {
  std::vector<fs::directory_iterator> stack;
  std::vector<fs::path> stackFolders;  // the folder each iterator lists
  std::error_code ec;
  stack.emplace_back(root, ec);
  stackFolders.push_back(root);
  if (ec) {
    gf_logMarkedLine(fmt::format("liveries search in folder {} aborted because of iterator problem: {}",
                                 gf_pathText(root), ec.message()));
    return true;
  }
  LinkGuard links(root);
  PendingResults pending;
  WorkerPool pool;
  bool stopped = false;
  while (!stack.empty()) {
    if (gf_stopRequested()) {
      stopped = true;
      break;
    }
    fs::directory_iterator& it = stack.back();
    if (it == fs::directory_iterator()) {
      stack.pop_back();
      stackFolders.pop_back();
      continue;
    }
    std::optional<fs::directory_iterator> inner;
    fs::path innerFolder;
    {
      const fs::directory_entry& entry = *it;
      const std::string& path = win32::gf_pathText(entry.path());
      try {
        // The entry's type as the folder listing gave it; only links cost a status query.
        std::error_code statusError;
        const bool directory = entry.is_directory(statusError);
        if (statusError && statusError != std::errc::no_such_file_or_directory)
          throw fs::filesystem_error("status", entry.path(), statusError);
        if (directory) {
          if (lf_walkEnters(path) && links.mayEnter(entry)) {
            std::error_code openError;
            inner.emplace(entry.path(), openError);
            innerFolder = entry.path();
            if (openError) {
              gf_logMarkedLine(
                  fmt::format("liveries search: folder {} cannot be read, skipped: {}", path, openError.message()));
              inner.reset();
            }
          }
        } else if (lf_isAircraftCfgName(entry.path()) && entry.is_regular_file(statusError)) {
          const bool ivao = gf_isIvaoPath(path);
          std::packaged_task<std::list<LiveryData>()> task([priority, file = entry.path(), ivao] {
            return ivao ? lf_runIvao(priority, file) : lf_runOrdinary(priority, file);
          });
          pending.add(task.get_future());
          pool.submit(std::move(task));
          pending.takeReady();
        }
      } catch (const std::exception& e) {
        gf_logMarkedLine(fmt::format("liveries search in {} aborted, cause: {}", path, e.what()));
      }
    }
    it.increment(ec);
    if (ec) {
      gf_logMarkedLine(fmt::format("liveries search in folder {} aborted because of iterator problem: {}",
                                   gf_pathText(stackFolders.back()), ec.message()));
      stack.pop_back();
      stackFolders.pop_back();
    }
    // A folder's contents come right after the folder.
    if (inner) {
      stackFolders.push_back(std::move(innerFolder));
      stack.push_back(std::move(*inner));
    }
  }
  pool.close(stopped);
  pending.drain(!stopped);
  // The results were appended in discovery order; one stable sort gives the list that merging each
  // result into it would give (of equivalent records the earlier one first), without a pass over the
  // whole list per file.
  gf_stableSortLiveries(g_liveries);
  return !stopped;
}

void gf_scanLiveryFolder(LiveryScanState& state, const std::string& folder) {
  if (folder.empty()) return;
  const fs::path path = win32::gf_textPath(folder);
  if (!gf_pathExists(path)) {
    gf_logLine(folder + " does not exist, skipped!");
    return;
  }
  if (!fs::is_directory(path)) {
    gf_logLine(folder + " is not a folder name, skipped!");
    return;
  }
  if (state.priority < kMaxFolderPriority) ++state.priority;
  if (gf_stopRequested()) return;
  // A walk a stop cut short found no count worth telling.
  if (!gf_searchLiveriesInFolder(state.priority, path)) return;
  const std::size_t n = g_liveries.size() - state.lastSize;
  if (n == 0) gf_logLine(fmt::format("No liveries {}", "found in " + folder));
  else gf_logLine(fmt::format("{} liverie{} {}", n, n > 1 ? "s" : "", "found in " + folder));
  state.total += n;
  state.lastSize = g_liveries.size();
}

void gf_logConversion(LiveryData& record) {
  if (record.regcode.empty()) return;
  // The record of the first spelling of the code the data base knows (as gf_regVariants lists them).
  const RegInfo* info = gf_findRegInfo(record.regcode);
  if (info == nullptr) return;
  auto line = [&](std::string_view what, std::string_view from, std::string_view to) {
    gf_addReportLine(ScanReport::Conversions,
                     fmt::format("{:80} {} {} {} => {}", record.title, record.regcode, what, from, to));
  };
  if (info->cargo != record.cargo) {
    line("cargo", record.cargo ? "true" : "false", info->cargo ? "true" : "false");
    record.cargo = info->cargo;
  }
  // An empty data-base value is no better knowledge: the livery keeps its own.
  const std::string& airline = info->operatorCode.empty() ? info->airline : info->operatorCode;
  if (!airline.empty() && airline != record.airline) {
    line("airl", record.airline, airline);
    record.airline = airline;
  }
  if (!info->type.empty() && info->type != record.type) {
    line("model", record.type, info->type);
    record.type = info->type;
  }
}

namespace {
bool lf_scanFolders(bool automatic, bool prioritized, std::vector<std::string> folders);
}  // namespace

bool gf_scanLiveryFolders(bool automatic, bool prioritized, std::vector<std::string> folders) {
  g_liveries.clear();
  // A scan that an error ended left its registered titles and findings behind: the titles would
  // refuse every livery of this scan as "already exists".
  gf_clearScanReports();
  try {
    return lf_scanFolders(automatic, prioritized, std::move(folders));
  } catch (...) {
    gf_clearScanReports();
    throw;
  }
}

namespace {

bool lf_scanFolders(bool automatic, bool prioritized, std::vector<std::string> folders) {
  gf_removePreviousScanFiles();
  gf_readDontUseTitles();
  if (automatic) {
    const fs::path community = gf_simFolderPath(g_communityFolderName);
    std::vector<std::string> found;
    gf_automaticScan(community, found);
    if (found.empty()) {
      gf_logLine(fmt::format("Automatic scan found folder: \"{}\"", gf_pathText(community)));
      folders.push_back(gf_pathText(community));
    } else {
      folders.insert(folders.end(), found.begin(), found.end());
    }
  }
  LiveryScanState state;
  for (const std::string& folder : folders) gf_scanLiveryFolder(state, folder);
  if (gf_stopRequested()) {
    gf_clearScanReports();
    return false;
  }
  if (g_liveries.empty()) {
    g_liveryCount.store(0);
    gf_repaintStatus();
    gf_clearScanReports();
    gf_clearMessage();
    throw UserErrorException(53, "no liveries found");
  }
  if (folders.size() > 1) gf_logLine(fmt::format("{} in total", state.total));
  for (LiveryData& record : g_liveries) gf_logConversion(record);
  // In automatic mode the package numbers follow the file system's listing order, which differs
  // between systems: the priorities then mean nothing and keep every livery.
  if (prioritized && !automatic) gf_removeLiveriesSkippedOnPriority(g_liveries);
  gf_reportScanResults();
  gf_sortAndRemoveRepeats(g_liveries);
  gf_clearScanReports();
  gf_clearMessage();
  gf_writeScannedLiveries(g_liveries);
  return true;
}

}  // namespace

}  // namespace kvt
