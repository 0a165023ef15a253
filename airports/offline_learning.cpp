#include "airports/offline_learning.h"

#include <fmt/format.h>

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "airports/airport_file.h"
#include "airports/airport_sources.h"
#include "airports/archive_links.h"
#include "airports/scan_files.h"
#include "core/bounded_documents.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/ui_seam.h"
#include "platform/system/temporary_names.h"
#include "refdata/download.h"

namespace kvt {

namespace fs = std::filesystem;

namespace {

// The one airport whose generated file is never sent for offline learning: its publisher's
// own archived file is known to be better than anything the scenery gives.
constexpr const char* kNeverCopiedIcao = "KMCI";
constexpr const char* kNeverCopiedPublisher = "TropicalSim";
// A stock file shows enough learned traffic once it has learned over more weeks than this.
constexpr std::int32_t kMinLearnedWeeks = 5;
// Manufacturer or creator texts of this length or shorter say nothing about the scenery.
constexpr std::size_t kMinPublisherDataLength = 3;
// Where the request to send the copies goes.
constexpr const char* kSupportAddress = "airports@kestrove.net";
// How often the step's thread looks at the stop flags while it waits for an answer.
constexpr auto kStopPoll = std::chrono::milliseconds(100);

std::mutex g_settingsMutex;     // guards the two below
StockDownload g_stockDownload;  // tests: the downloader of the stock files
int g_downloadsAtOnce = kOfflineLearningDownloads;
std::atomic<int> g_downloadNumber{0};

// The step under way: set by the thread that starts it, cleared by the step when it ends.
std::mutex g_stepMutex;
std::condition_variable g_stepEnded;
bool g_stepRunning = false;  // guarded by g_stepMutex
// The step's thread, owned here: joined by the next wait for the step once the step has ended.
std::jthread g_stepThread;  // guarded by g_stepMutex

const fs::path& lf_myThirdparty() { return gf_simTwin(g_myThirdpartyFolder, g_myThirdparty2024Folder); }

// What the stock file of an airport says.
enum class StockAnswer { Suitable, Unsuitable, NotLoaded };
// The answer of one airport's check, or the file-system trouble that ended it.
struct Checked {
  StockAnswer answer = StockAnswer::NotLoaded;
  std::string failure;
};

bool lf_downloadStock(const std::string& url, const fs::path& local) {
  StockDownload hook;
  {
    std::lock_guard lock(g_settingsMutex);
    hook = g_stockDownload;
  }
  if (hook) return hook(url, local);
  // The archive's limits: a server that does not answer, or a link that stalls, ends the
  // transfer within seconds instead of the minute the program's other downloads may take.
  const DownloadLimits limits = gf_archiveDownloadLimits(gf_archiveLimits());
  auto handle = gf_newCurlHandle();
  return handle && gf_downloadToFile(handle.get(), url, local, false, limits);
}

StockAnswer lf_checkStock(const std::string& icao) {
  const std::string url = gf_simDownloadUrl(true) + "archive/stock/" + icao + ".xml";
  // A name of our own for the download: a file of the user's is never written over.
  const fs::path local =
      gf_programPath(g_outputFolder) /
      fmt::format("stock-{}-{}-{}.xml.part", icao, gf_currentProcessId(), g_downloadNumber.fetch_add(1));
  StockAnswer answer = StockAnswer::NotLoaded;
  if (lf_downloadStock(url, local)) {
    pugi::xml_document doc;
    if (gf_loadBoundedXmlFile(doc, local)) {
      const auto real = lf_intParameter(doc, "Qf_real");
      const auto soft = lf_intParameter(doc, "Qf_soft");
      const auto week = lf_intParameter(doc, "WEEK");
      const bool suitable = ((real && *real >= 0) || (soft && *soft >= 0)) && week && *week > kMinLearnedWeeks;
      answer = suitable ? StockAnswer::Suitable : StockAnswer::Unsuitable;
    }
  }
  std::error_code error;
  fs::remove(local, error);
  return answer;
}

Checked lf_check(const std::string& icao) {
  try {
    return {lf_checkStock(icao), {}};
  } catch (const std::exception& e) {
    return {StockAnswer::NotLoaded, e.what()};
  }
}

void lf_logNotLoaded(const std::string& icao) {
  gf_logMarkedLine(fmt::format("{} Not suitable for offline learning", icao));
}

// The files of one step: what the scan generated in the publisher folder, the user's own left out.
struct CopyPlan {
  fs::path source;                 // the publisher folder of the running simulator
  fs::path target;                 // TBLO or TBLO2024
  std::vector<std::string> codes;  // the airports whose stock file is asked for, in list order
};

// The stock answers of a step's airports, fetched a few at a time; the downloaders and the
// step's thread share it (guarded by mutex).
class StockChecks {
 public:
  explicit StockChecks(std::vector<std::string> codes) : m_codes(std::move(codes)), m_answers(m_codes.size()) {}
  ~StockChecks() { stopAndJoin(); }
  StockChecks(const StockChecks&) = delete;
  StockChecks& operator=(const StockChecks&) = delete;

  // Starts the downloaders; with none started, answer() fetches each answer itself.
  void start(int count) {
    for (int i = 0; i < count && i < static_cast<int>(m_codes.size()); ++i) {
      try {
        m_threads.emplace_back([this] { download(); });
      } catch (const std::system_error& e) {
        gf_logMarkedLine(fmt::format("offline-learning download not started: {}", e.what()));
        break;
      }
    }
  }
  // The answer of the airport at the index; none when a stop came first.
  std::optional<Checked> answer(std::size_t index) {
    if (m_threads.empty()) {
      if (gf_stopRequested()) return std::nullopt;
      return lf_check(m_codes[index]);
    }
    std::unique_lock lock(m_mutex);
    while (!m_answers[index]) {
      if (gf_stopRequested()) return std::nullopt;
      m_answered.wait_for(lock, kStopPoll);
    }
    return m_answers[index];
  }
  void stopAndJoin() {
    {
      std::lock_guard lock(m_mutex);
      m_next = m_codes.size();
    }
    for (std::thread& thread : m_threads) thread.join();
    m_threads.clear();
  }

 private:
  void download() {
    for (;;) {
      std::size_t index = 0;
      {
        std::lock_guard lock(m_mutex);
        if (m_next >= m_codes.size() || gf_stopRequested()) return;
        index = m_next++;
      }
      Checked answer = lf_check(m_codes[index]);
      {
        std::lock_guard lock(m_mutex);
        m_answers[index] = answer;
      }
      m_answered.notify_all();
    }
  }

  const std::vector<std::string> m_codes;
  std::mutex m_mutex;
  std::condition_variable m_answered;
  std::vector<std::optional<Checked>> m_answers;  // guarded by m_mutex
  std::size_t m_next = 0;                         // guarded by m_mutex
  std::vector<std::thread> m_threads;             // the step's thread only
};

// The first part of the step, on the scan's thread: the list, the folder made anew, the files
// that are not ours or never sent left out. None when the step ends here (logged as it ends).
std::optional<CopyPlan> lf_planCopies() {
  CopyPlan plan{gf_programPath(lf_myThirdparty()), gf_programPath(gf_simTwin(g_tbloFolder, g_tblo2024Folder)), {}};
  // File-system trouble here (a copy held open by another program, a file where the folder
  // should be) is reported; it never ends the scan.
  try {
    const std::vector<std::string> codes = gf_listXmlFiles(plan.source);
    // Only the running generation's copies are made anew; the other's may not be sent yet.
    fs::remove_all(plan.target);
    if (codes.empty()) return std::nullopt;
    fs::create_directories(plan.target);
    for (const std::string& icao : codes) {
      const fs::path file = plan.source / (icao + ".xml");
      if (!gf_isScanWrittenFile(file)) continue;  // the user's own file, not ours to send
      try {
        if (icao == kNeverCopiedIcao && gf_readPublisher(file) == kNeverCopiedPublisher) {
          gf_removeScanFile(file);
          continue;
        }
        plan.codes.push_back(icao);
      } catch (const fs::filesystem_error& e) {
        gf_logMarkedLine(fmt::format("offline-learning copy of {}: {}", icao, e.what()));
      }
    }
  } catch (const fs::filesystem_error& e) {
    gf_logMarkedLine(fmt::format("offline-learning copies in {}: {}", plan.target.string(), e.what()));
    return std::nullopt;
  }
  return plan;
}

// The copy of one airport whose stock file was found suitable; whether it was copied.
bool lf_copyOne(const CopyPlan& plan, const std::string& icao) {
  const fs::path file = plan.source / (icao + ".xml");
  if (!gf_compareAirportPublisher(file).empty()) return false;
  const fs::path copy = plan.target / (icao + ".xml");
  std::error_code error;
  if (!fs::copy_file(file, copy, fs::copy_options::overwrite_existing, error)) {
    gf_logMarkedLine(fmt::format("\"{}\" failed to copy \"{}\"", copy.string(), file.string()));
    return false;
  }
  gf_logLine(fmt::format("{} copied to {}", icao, copy.string()));
  // The redirect beside it serves the airport; the generated file is no longer needed there.
  if (fs::exists(plan.source / (icao + ".txt"))) gf_removeScanFile(file);
  return true;
}

// The second part of the step: the stock answers, a few fetched at once, taken in list order.
void lf_runCopies(const CopyPlan& plan) {
  const int atOnce = [] {
    std::lock_guard lock(g_settingsMutex);
    return g_downloadsAtOnce;
  }();
  StockChecks checks(plan.codes);
  checks.start(atOnce);
  int count = 0;
  bool stopped = false;
  for (std::size_t i = 0; i < plan.codes.size(); ++i) {
    const std::string& icao = plan.codes[i];
    const std::optional<Checked> answer = checks.answer(i);
    // An answer that came with a stop may be the stop's doing (a transfer cut short).
    if (!answer || gf_stopRequested()) {
      stopped = true;
      break;
    }
    gf_showMessage(fmt::format("Offline learning: {} of {} airports checked{}", i + 1, plan.codes.size(),
                               i + 1 < plan.codes.size() ? " ..." : ""),
                   false);
    if (!answer->failure.empty()) {
      gf_logMarkedLine(fmt::format("offline-learning copy of {}: {}", icao, answer->failure));
      continue;
    }
    try {
      if (answer->answer == StockAnswer::NotLoaded) lf_logNotLoaded(icao);
      if (answer->answer != StockAnswer::Suitable || !lf_copyOne(plan, icao)) continue;
      ++count;
      g_offlineLearningCopies.fetch_add(1);
      gf_repaintControls();
    } catch (const fs::filesystem_error& e) {
      gf_logMarkedLine(fmt::format("offline-learning copy of {}: {}", icao, e.what()));
    }
  }
  checks.stopAndJoin();
  // A stop leaves the copies made so far; what was not checked is no finding.
  if (stopped) return;
  try {
    if (count > 0) {
      gf_logLine("");
      gf_logMarkedLine(
          fmt::format("Please zip the folder {} and send it to {}: its airports will then learn "
                      "without traffic for every user.",
                      plan.target.string(), kSupportAddress));
    } else {
      gf_logLine("All your third party airports are done, no off line learning needed.");
      fs::remove_all(plan.target);
    }
  } catch (const fs::filesystem_error& e) {
    gf_logMarkedLine(fmt::format("offline-learning copies in {}: {}", plan.target.string(), e.what()));
  }
}

// Told under the mutex: a waiter returns only after this thread is done with the condition
// variable.
void lf_endStep() {
  std::lock_guard lock(g_stepMutex);
  g_stepRunning = false;
  g_stepEnded.notify_all();
}

}  // namespace

void gf_setStockDownload(StockDownload download) {
  std::lock_guard lock(g_settingsMutex);
  g_stockDownload = std::move(download);
}

void gf_setOfflineLearningDownloads(int count) {
  std::lock_guard lock(g_settingsMutex);
  g_downloadsAtOnce = count <= 0 ? kOfflineLearningDownloads : count;
}

bool gf_suitableForOfflineLearning(const std::string& icao) {
  const StockAnswer answer = lf_checkStock(icao);
  if (answer == StockAnswer::NotLoaded) lf_logNotLoaded(icao);
  return answer == StockAnswer::Suitable;
}

std::string gf_compareAirportPublisher(const fs::path& path) {
  pugi::xml_document doc;
  if (!gf_loadBoundedXmlFile(doc, path)) return fmt::format("\"{}\" not found", path.string());
  const auto publisher = lf_stringParameter(doc, "publisher");
  if (!publisher || *publisher != "unknown") return {};
  const auto manufacturer = lf_stringParameter(doc, "manufacturer");
  const auto creator = lf_stringParameter(doc, "creator");
  if ((manufacturer && manufacturer->size() > kMinPublisherDataLength) ||
      (creator && creator->size() > kMinPublisherDataLength)) {
    return {};
  }
  return fmt::format("{}={}, {}={}", "manufacturer", gf_shownText(manufacturer.value_or("")), "creator",
                     gf_shownText(creator.value_or("")));
}

void lf_copyForOfflineLearning() {
  if (const std::optional<CopyPlan> plan = lf_planCopies()) lf_runCopies(*plan);
}

void gf_waitForOfflineLearningCopies() {
  std::jthread ended;
  {
    std::unique_lock lock(g_stepMutex);
    g_stepEnded.wait(lock, [] { return !g_stepRunning; });
    ended = std::move(g_stepThread);
  }
  // The step has told its end: the join waits only for the thread's return.
  if (ended.joinable()) ended.join();
}

bool gf_offlineLearningCopiesRunning() {
  std::lock_guard lock(g_stepMutex);
  return g_stepRunning;
}

void gf_startOfflineLearningCopies() {
  gf_waitForOfflineLearningCopies();
  std::optional<CopyPlan> plan = lf_planCopies();
  if (!plan) return;
  if (plan->codes.empty()) {
    lf_runCopies(*plan);  // nothing to fetch: the closing line at once
    return;
  }
  // Held until the step counts as running: its end, told under the mutex, comes after.
  std::unique_lock lock(g_stepMutex);
  try {
    g_stepThread = std::jthread([plan = std::move(*plan)] {
      try {
        lf_runCopies(plan);
      } catch (const std::exception& e) {
        gf_logMarkedLine(fmt::format("offline-learning copies: {}", gf_shownText(e.what())));
      }
      lf_endStep();
    });
    g_stepRunning = true;
  } catch (const std::system_error& e) {
    // No thread to spare: the step runs here, as it did before it had one.
    lock.unlock();
    gf_logMarkedLine(fmt::format("offline-learning copies run on the scan's thread: {}", e.what()));
    lf_copyForOfflineLearning();
  }
}

}  // namespace kvt
