/*
 * Finds which file describes an airport, fetches it from the online archive when needed, and works
 * out where its learned twin belongs. A lookup tries redirects and XML files in two local folders,
 * then asks whether the stock archive has the airport. Archive requests run on their own threads
 * and are shared by address in g_transfers, so a caller whose wait runs out can come back later
 * for the same transfer. g_sourcesMutex guards the tables and each transfer has its own mutex;
 * where both are held, g_sourcesMutex is taken first. Call gf_endArchiveTransfers before the
 * program ends, as it waits for the threads and joins them.
 */
#include "airports/airport_sources.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/text_files.h"
#include "refdata/download.h"

namespace kvt {

namespace {

namespace fs = std::filesystem;

// An ICAO code in a path or address is at most this long (longer codes are no airports).
constexpr std::size_t kMaxIcaoLength = 8;
// HTTP answers that say the archive has no such file; every other failure may pass.
constexpr long kHttpNotFound = 404;
constexpr long kHttpGone = 410;
// Temporary downloads of this program, below the program folder.
const fs::path kDownloadFolder{"temp"};
// The closing slash belongs to each prefix: starts_with then matches whole folder names, so
// "archive/stockpile/EGLL.xml" does not count as stock.
constexpr std::string_view kArchivePrefix = "archive/";
constexpr std::string_view kStockPrefix = "archive/stock/";
constexpr std::string_view kSimaddonPrefix = "archive/simaddon/";
constexpr std::string_view kThirdpartyPrefix = "archive/thirdparty/";
constexpr std::string_view kLocalPrefix = "airports/";

// One transfer from the archive: its thread fills in the end, the caller that finds it ended
// takes its file. Guarded by its own mutex.
struct Transfer {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool abandoned = false;  // nobody takes the file: it is removed
  ArchiveFetch result = ArchiveFetch::Failed;
  // Set before the thread starts and not changed afterwards, so both sides read it without the
  // mutex.
  fs::path file;
};

std::mutex g_sourcesMutex;
ArchiveDownloader g_downloader;              // guarded by g_sourcesMutex; empty: libcurl
ArchiveLimits g_archiveLimits;               // guarded by g_sourcesMutex
// Holds only definite answers, received or absent. A pending or failed transfer leaves no entry,
// so the next question asks the archive again.
std::map<std::string, bool> g_stockAnswers;  // guarded by g_sourcesMutex
// The transfers under way or not yet taken, by address; guarded by g_sourcesMutex.
std::map<std::string, std::shared_ptr<Transfer>> g_transfers;
// Told when a transfer thread ends.
std::condition_variable g_threadsEnded;
// The transfer threads, owned here and joined once they have ended (when the next one starts, and
// at the end); guarded by g_sourcesMutex. The flag is set by the thread as its last step under the
// mutex.
struct TransferThread {
  // Shared with the thread rather than stored in place, because the entries of the list move when
  // it grows or is partitioned.
  std::shared_ptr<bool> ended;
  std::jthread thread;
};
std::vector<TransferThread> g_transferThreadList;

// Joins the transfer threads that have ended; the caller holds g_sourcesMutex (an ended thread
// needs it no more).
void lf_joinEndedTransfers() {
  // Running threads go to the front and ended ones to the back, so that joining and erasing touch
  // only the back. The joins are short: the flag is set under the mutex the caller now holds, so
  // an ended thread has already let go of it.
  const auto ended = std::partition(g_transferThreadList.begin(), g_transferThreadList.end(),
                                    [](const TransferThread& t) { return !*t.ended; });
  for (auto it = ended; it != g_transferThreadList.end(); ++it)
    if (it->thread.joinable()) it->thread.join();
  g_transferThreadList.erase(ended, g_transferThreadList.end());
}

// The transfer threads not yet ended. The caller holds g_sourcesMutex.
int lf_transfersRunning() {
  return static_cast<int>(std::count_if(g_transferThreadList.begin(), g_transferThreadList.end(),
                                        [](const TransferThread& t) { return !*t.ended; }));
}

std::atomic<std::uint64_t> g_downloadCounter{0};
// The deadline of this thread's outermost ArchiveWaitScope; none outside a scope.
thread_local std::optional<std::chrono::steady_clock::time_point> t_waitDeadline;

void lf_removeQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Only 404 and 410 count as a definite no. A missing handle, a broken transfer or any other status
// gives Failed, which lf_stockArchiveHas does not remember.
ArchiveFetch lf_curlDownload(const std::string& url, const fs::path& target, const DownloadLimits& limits) {
  CurlHandle handle = gf_newCurlHandle();
  if (!handle) return ArchiveFetch::Failed;
  const DownloadResult result = gf_fetchToFile(handle.get(), url, target, false, limits);
  if (result.whole) return ArchiveFetch::Received;
  if (result.httpStatus == kHttpNotFound || result.httpStatus == kHttpGone) return ArchiveFetch::Absent;
  return ArchiveFetch::Failed;
}

// The body of a transfer thread.
void lf_runTransfer(const std::shared_ptr<Transfer>& transfer, const std::string& url,
                    const ArchiveDownloader& downloader, const DownloadLimits& limits) {
  ArchiveFetch result = ArchiveFetch::Failed;
  try {
    // A replaced downloader gets only the address and the target; the limits apply to the libcurl
    // path alone.
    result = downloader ? downloader(url, transfer->file) : lf_curlDownload(url, transfer->file, limits);
  } catch (const std::exception& e) {
    gf_logLine(fmt::format("transfer of {} ended: {}", gf_shownText(url, kMaxShownPathBytes), gf_shownText(e.what())));
  }
  bool abandoned = false;
  {
    // The end is recorded and abandoned is read under one lock, and lf_abandonTransfers does the
    // reverse under the same lock. Whichever comes second sees the other's mark and removes the
    // file, so an abandoned download is not left behind.
    std::lock_guard lock(transfer->mutex);
    transfer->done = true;
    transfer->result = result;
    abandoned = transfer->abandoned;
  }
  transfer->ended.notify_all();
  // This runs after the waiting callers were told. That does no harm, as a file that was not
  // received is handed to nobody for use and its name is unique.
  if (abandoned || result != ArchiveFetch::Received) lf_removeQuietly(transfer->file);
}

// Starts the transfer's thread; false when no thread could be started. The caller holds
// g_sourcesMutex.
bool lf_startTransfer(const std::shared_ptr<Transfer>& transfer, const std::string& url) {
  // The downloader and the limits are copied while the mutex is held, so later calls of the
  // setters do not touch a transfer that is already running.
  ArchiveDownloader downloader = g_downloader;
  const DownloadLimits limits = gf_archiveDownloadLimits(g_archiveLimits);
  lf_joinEndedTransfers();
  // Room first: once the thread runs, its handle must find its place.
  g_transferThreadList.reserve(g_transferThreadList.size() + 1);
  auto ended = std::make_shared<bool>(false);
  try {
    // The thread's last step needs g_sourcesMutex, which the caller still holds. The flag
    // therefore cannot be set before the entry stands in the list.
    std::jthread thread([transfer, url, downloader = std::move(downloader), limits, ended] {
      lf_runTransfer(transfer, url, downloader, limits);
      std::lock_guard lock(g_sourcesMutex);
      *ended = true;
      g_threadsEnded.notify_all();
    });
    // With the room reserved this cannot fail for want of memory. If it could, the destructor of
    // the local thread would join it while the caller holds the mutex that the thread waits for,
    // and neither would go on.
    g_transferThreadList.push_back(TransferThread{std::move(ended), std::move(thread)});
  } catch (const std::system_error& e) {
    gf_logMarkedLine(fmt::format("transfer of {} not started: {}", gf_shownText(url, kMaxShownPathBytes), e.what()));
    return false;
  }
  return true;
}

// Pending is no verdict: the transfer goes on and a later call can still get its answer. The other
// three end the transfer's place in the table.
enum class TransferState { Received, Absent, Failed, Pending };

// The answer of the transfer of url: starts it unless it runs, then waits for it at most the
// archive's wait. Received hands the file over to the caller (in file); Pending leaves the
// transfer running for a later call.
TransferState lf_transfer(const std::string& url, fs::path& file) {
  std::shared_ptr<Transfer> transfer;
  long waitMs = 0;
  {
    std::lock_guard lock(g_sourcesMutex);
    waitMs = g_archiveLimits.waitMs;
    // A new address gets an empty slot here. A filled one is a transfer that is running, or that
    // has ended and was not yet taken; the caller joins it instead of downloading twice.
    std::shared_ptr<Transfer>& slot = g_transfers[url];
    if (!slot) {
      slot = std::make_shared<Transfer>();
      slot->file = gf_uniqueDownloadPath();
      if (!lf_startTransfer(slot, url)) {
        // Without this the table would keep a transfer that no thread will ever end, and every
        // later call for the address would wait in vain.
        g_transfers.erase(url);
        return TransferState::Failed;
      }
    }
    transfer = slot;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // The scope's deadline can only shorten the wait. With a waitMs of 2000 and a scope opened 1500
  // ms ago, this call waits at most 500 ms; a call after the deadline waits no longer but still
  // takes a transfer that is already done.
  if (t_waitDeadline && *t_waitDeadline < deadline) deadline = *t_waitDeadline;
  ArchiveFetch result = ArchiveFetch::Failed;
  {
    // Only this transfer's mutex is involved, so callers asking for other addresses are not held
    // up during the wait.
    std::unique_lock lock(transfer->mutex);
    if (!transfer->ended.wait_until(lock, deadline, [&] { return transfer->done; })) return TransferState::Pending;
    result = transfer->result;
  }
  {
    // Several callers may have waited for the same transfer, but its file can go to one only. The
    // first to get here removes the entry and owns the file; comparing the pointer also catches a
    // newer transfer started for the same address meanwhile.
    std::lock_guard lock(g_sourcesMutex);
    const auto it = g_transfers.find(url);
    if (it == g_transfers.end() || it->second != transfer) return TransferState::Failed;  // taken or forgotten
    g_transfers.erase(it);
  }
  file = transfer->file;
  switch (result) {
    case ArchiveFetch::Received: return TransferState::Received;
    case ArchiveFetch::Absent: return TransferState::Absent;
    case ArchiveFetch::Failed: break;
  }
  return TransferState::Failed;
}

// Forgets the transfers; the caller holds g_sourcesMutex.
void lf_abandonTransfers() {
  for (const auto& [url, transfer] : g_transfers) {
    bool done = false;
    {
      std::lock_guard lock(transfer->mutex);
      transfer->abandoned = true;
      done = transfer->done;
    }
    // A transfer still running removes its file itself when it ends, since it then finds the
    // abandoned mark.
    if (done) lf_removeQuietly(transfer->file);
  }
  g_transfers.clear();
}

// A failing existence test counts as absent (with a marked log line), never as an error.
bool lf_isFile(const fs::path& path) {
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    gf_logMarkedLine(fmt::format("cannot test {}: {}", gf_shownText(path.string(), kMaxShownPathBytes), ec.message()));
    return false;
  }
  return exists && fs::is_regular_file(path, ec);
}

bool lf_isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Empty parts are kept: "a//b" gives "a", "", "b", and "airports/" gives "airports", "". The
// checks on the parts rely on this to refuse doubled or trailing slashes.
std::vector<std::string> lf_splitSlash(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// Only "%20" is decoded; every other percent sign stays as it is. Near the end substr returns
// fewer than three characters, which simply do not match.
std::string lf_decodeBlanks(std::string_view segment) {
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment.substr(i, 3) == "%20") {
      out += ' ';
      i += 2;
    } else {
      out += segment[i];
    }
  }
  return out;
}

// The ending must be a lower-case ".xml" with a valid code before it: "EGLL.xml" passes, ".xml"
// and "EGLL.XML" do not.
bool lf_isIcaoFileName(std::string_view name) {
  return name.size() > 4 && name.substr(name.size() - 4) == ".xml" && gf_isSafeIcao(name.substr(0, name.size() - 4));
}

// Refuses parts that would leave the folder or name a drive. Backslashes are not looked for,
// because gf_acceptedAirportPath turns them into slashes before splitting.
bool lf_isSafeSegment(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  for (unsigned char c : segment)
    if (c < 0x20 || c == 0x7f || c == ':') return false;
  return true;
}

const fs::path& lf_publisherFolder() { return gf_simTwin(g_myThirdpartyFolder, g_myThirdparty2024Folder); }
const fs::path& lf_addonFolder() { return gf_simTwin(g_mySimaddonFolder, g_mySimaddon2024Folder); }
const fs::path& lf_learnedRoot() { return gf_simTwin(g_learnedFolder, g_learned2024Folder); }

// The path text of a file in one of the local folders ("airports/my_thirdparty2024/EGLL.xml").
std::string lf_localText(const fs::path& folder, const std::string& name) { return (folder / name).generic_string(); }

// lf_readFileFromOnline builds the same address for the same stock file, so both share one entry
// in g_transfers. gf_archiveAnswerPending finds the entry by this text too.
std::string lf_stockUrl(const std::string& icao) {
  return gf_simDownloadUrl(true) + lf_archiveUrl(std::string(kStockPrefix) + icao + ".xml");
}

// None lets the search go on, Path ends it with a file, and Fileless ends it without one.
enum class RedirectRule { None, Path, Fileless };

RedirectRule lf_redirectRule(const fs::path& folder, const std::string& icao, std::string& result) {
  const fs::path file = gf_programPath(folder / (icao + ".txt"));
  if (!lf_isFile(file)) return RedirectRule::None;
  std::string line;
  if (!lf_readRedirect(file, line)) return RedirectRule::None;
  if (line.empty()) return RedirectRule::Fileless;
  const std::optional<std::string> accepted = gf_acceptedAirportPath(line);
  if (!accepted) {
    gf_logMarkedLine(fmt::format("redirect \"{}\" in {} refused", gf_shownText(line),
                                 gf_shownText(file.string(), kMaxShownPathBytes)));
    // A refused redirect ends the search just as an empty one does; the lookup does not fall back
    // to the XML file beside it, the next folder or the stock archive. The result is written only
    // for Path.
    return RedirectRule::Fileless;
  }
  result = *accepted;
  return RedirectRule::Path;
}

}  // namespace

void gf_setArchiveDownloader(ArchiveDownloader downloader) {
  std::lock_guard lock(g_sourcesMutex);
  g_downloader = std::move(downloader);
}

void gf_resetArchiveAnswers() {
  std::lock_guard lock(g_sourcesMutex);
  g_stockAnswers.clear();
  lf_abandonTransfers();
}

// Waits until every transfer thread has ended, however long that takes, since abandoning does not
// interrupt a download. The wait releases g_sourcesMutex, which the threads need to report their
// end. Do not call it while holding that mutex.
void gf_endArchiveTransfers() {
  std::unique_lock lock(g_sourcesMutex);
  g_stockAnswers.clear();
  lf_abandonTransfers();
  g_threadsEnded.wait(lock, [] { return lf_transfersRunning() == 0; });
  lf_joinEndedTransfers();
}

int gf_archiveTransfersRunning() {
  std::lock_guard lock(g_sourcesMutex);
  return lf_transfersRunning();
}

void gf_setArchiveLimits(const ArchiveLimits& limits) {
  std::lock_guard lock(g_sourcesMutex);
  g_archiveLimits = limits;
}

// Starts from the program's general limits and replaces five fields, so whatever else
// DownloadLimits holds keeps its general value.
DownloadLimits gf_archiveDownloadLimits(const ArchiveLimits& archive) {
  DownloadLimits limits = gf_downloadLimits();
  limits.connectTimeoutMs = archive.connectTimeoutMs;
  limits.stallSeconds = archive.stallSeconds;
  limits.stallBytesPerSecond = archive.stallBytesPerSecond;
  limits.maxBytes = archive.maxBytes;
  limits.totalTimeoutMs = 0;
  return limits;
}

ArchiveLimits gf_archiveLimits() {
  std::lock_guard lock(g_sourcesMutex);
  return g_archiveLimits;
}

// Gives all archive questions asked in the scope on this thread one common deadline instead of a
// full wait each. An inner scope finds the deadline set and changes nothing, neither here nor when
// it ends. The constructor takes g_sourcesMutex, so the caller must not hold it.
ArchiveWaitScope::ArchiveWaitScope() : m_outermost(!t_waitDeadline) {
  if (m_outermost) {
    t_waitDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gf_archiveLimits().waitMs);
  }
}

ArchiveWaitScope::~ArchiveWaitScope() {
  if (m_outermost) t_waitDeadline.reset();
}

// Stays true after the transfer has ended, until some caller takes its answer through
// lf_stockArchiveHas. It starts nothing itself.
bool gf_archiveAnswerPending(const std::string& icao) {
  if (!gf_isSafeIcao(icao)) return false;
  const std::string url = lf_stockUrl(icao);
  std::lock_guard lock(g_sourcesMutex);
  return g_stockAnswers.count(icao) == 0 && g_transfers.count(url) != 0;
}

// One to eight ASCII letters or digits, in either case. Such a code holds no dot, slash or blank,
// so it can go into file names and addresses without encoding.
bool gf_isSafeIcao(std::string_view code) {
  if (code.empty() || code.size() > kMaxIcaoLength) return false;
  for (unsigned char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Replaces every byte outside the kept set by an underscore: "A/B: C" becomes "A_B_ C", and a
// UTF-8 letter of two bytes becomes two underscores. Names of dots alone would mean the folder
// itself or its parent, so ".." becomes "__"; an empty name becomes "_".
std::string gf_publisherFolderName(std::string_view publisher) {
  std::string out;
  bool onlyDots = true;
  for (unsigned char c : publisher) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                      c == '.' || c == '_' || c == '-';
    out += kept ? static_cast<char>(c) : '_';
    if (c != '.') onlyDots = false;
  }
  if (onlyDots) return std::string(std::max<std::size_t>(publisher.size(), 1), '_');
  return out;
}

// Accepts only the four known forms and returns the path with forward slashes, otherwise
// unchanged. "archive\stock\EGLL.xml" has three parts and passes as "archive/stock/EGLL.xml"; a
// third-party path needs a fourth part for the publisher, where "%20" is checked as a blank but
// returned as written.
std::optional<std::string> gf_acceptedAirportPath(std::string_view line) {
  std::string path(line);
  for (char& c : path)
    if (c == '\\') c = '/';
  const std::vector<std::string> parts = lf_splitSlash(path);
  if (path.starts_with(kStockPrefix) || path.starts_with(kSimaddonPrefix)) {
    if (parts.size() == 3 && lf_isIcaoFileName(parts[2])) return path;
    return std::nullopt;
  }
  if (path.starts_with(kThirdpartyPrefix)) {
    if (parts.size() == 4 && lf_isSafeSegment(lf_decodeBlanks(parts[2])) && lf_isIcaoFileName(parts[3])) return path;
    return std::nullopt;
  }
  if (path.starts_with(kLocalPrefix)) {
    // Starts at 1 because the prefix test has already settled part 0, "airports". Any depth is
    // allowed below it.
    for (std::size_t i = 1; i < parts.size(); ++i)
      if (!lf_isSafeSegment(parts[i])) return std::nullopt;
    return path;
  }
  return std::nullopt;
}

// Uses the first line and cuts whatever follows its last lower-case l, so blanks after ".xml"
// disappear. A line without that letter becomes empty and still returns true, which
// lf_redirectRule takes as Fileless; false means no line could be read.
bool lf_readRedirect(const fs::path& path, std::string& line) {
  const std::optional<std::vector<std::string>> lines = gf_readAllLines(path, 1);
  if (!lines || lines->empty()) return false;
  line = lines->front();
  while (!line.empty() && line.back() != 'l') line.pop_back();
  return true;
}

// Within a folder the redirect comes before the XML file, and the first folder comes before the
// second. The result is a relative text such as "archive/stock/EGLL.xml", not a path to open. It
// is also empty while the archive's answer is pending; gf_archiveAnswerPending tells that case
// apart.
std::string gf_airportFilePath(const std::string& icao) {
  if (!gf_isSafeIcao(icao)) return {};
  std::string result;
  for (const fs::path* folder : {&lf_publisherFolder(), &lf_addonFolder()}) {
    switch (lf_redirectRule(*folder, icao, result)) {
      case RedirectRule::Path: return result;
      case RedirectRule::Fileless: return {};
      case RedirectRule::None: break;
    }
    if (lf_isFile(gf_programPath(*folder / (icao + ".xml")))) return lf_localText(*folder, icao + ".xml");
  }
  if (lf_stockArchiveHas(icao)) return std::string(kStockPrefix) + icao + ".xml";
  return {};
}

// A redirect counts by its presence and is not read. An airport whose redirect names no file
// therefore exists here although gf_airportFilePath returns nothing for it.
bool gf_airportFileExists(const std::string& icao) {
  if (!gf_isSafeIcao(icao)) return false;
  for (const fs::path* folder : {&lf_publisherFolder(), &lf_addonFolder()})
    for (const char* ext : {".xml", ".txt"})
      if (lf_isFile(gf_programPath(*folder / (icao + ext)))) return true;
  return lf_stockArchiveHas(icao);
}

bool lf_stockArchiveHas(const std::string& icao) {
  if (!gf_isSafeIcao(icao)) return false;
  {
    std::lock_guard lock(g_sourcesMutex);
    if (const auto it = g_stockAnswers.find(icao); it != g_stockAnswers.end()) return it->second;
  }
  fs::path temp;
  const TransferState state = lf_transfer(lf_stockUrl(icao), temp);
  if (state == TransferState::Pending || state == TransferState::Failed) return false;
  // The question is answered by the download succeeding; the content is not used, and the file now
  // belongs to this call, which must remove it.
  lf_removeQuietly(temp);
  const bool has = state == TransferState::Received;
  std::lock_guard lock(g_sourcesMutex);
  g_stockAnswers[icao] = has;
  return has;
}

// Decoding blanks first keeps them from being encoded twice: "My%20Pub" and "My Pub" both become
// "My%20Pub", not "My%2520Pub". The slashes between the parts stay.
std::string lf_archiveUrl(const std::string& archivePath) {
  std::string out;
  const std::vector<std::string> parts = lf_splitSlash(archivePath);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    for (unsigned char c : lf_decodeBlanks(parts[i])) {
      if (lf_isUnreserved(c)) out += static_cast<char>(c);
      else out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// Returns an empty text on success, kArchiveStillFetching when the wait ran out, and an error text
// otherwise. After the still-fetching answer the same call can be repeated, as the transfer goes
// on.
std::string lf_readFileFromOnline(const std::string& archivePath, const fs::path& localPath) {
  const bool shared = archivePath.starts_with(kStockPrefix) || archivePath.starts_with(kSimaddonPrefix);
  const std::string url = gf_simDownloadUrl(shared) + lf_archiveUrl(archivePath);
  fs::path temp;
  const TransferState state = lf_transfer(url, temp);
  if (state == TransferState::Pending) return std::string(kArchiveStillFetching);
  bool ok = state == TransferState::Received;
  if (ok) {
    std::error_code ec;
    fs::create_directories(localPath.parent_path(), ec);
    // The download reaches its place only when it is whole. If the folder could not be created,
    // the rename fails too, so its error code covers both steps.
    fs::rename(temp, localPath, ec);
    ok = !ec;
  }
  if (!ok) {
    lf_removeQuietly(temp);
    gf_logLine(fmt::format("lf_readFileFromOnline, downloading \"{}\" failed", gf_shownText(url, kMaxShownPathBytes)));
    return "error downloading from on line";
  }
  return {};
}

// Maps an archive file and its local counterpart to the same learned file.
// "archive/thirdparty/My%20Pub/EGLL.xml" and, with publisher "My Pub",
// "airports/my_thirdparty/EGLL.xml" both give "thirdparty/My Pub/EGLL.xml" below the learned
// folder. For archive paths the publisher comes from the path and the argument is ignored; a path
// with neither prefix is returned as it is.
fs::path lf_learnedFilePath(const std::string& path, const std::string& publisher) {
  const fs::path& root = lf_learnedRoot();
  if (path.starts_with(kArchivePrefix)) {
    fs::path out = root;
    const std::vector<std::string> parts = lf_splitSlash(path.substr(kArchivePrefix.size()));
    for (std::size_t i = 0; i < parts.size(); ++i)
      out /= i + 1 == parts.size() ? parts[i] : gf_publisherFolderName(lf_decodeBlanks(parts[i]));
    return out;
  }
  if (path.starts_with(kLocalPrefix)) {
    std::vector<std::string> parts = lf_splitSlash(path.substr(kLocalPrefix.size()));
    fs::path out = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string& p = parts[i];
      // Only the first part is translated, so a deeper folder that happens to bear one of these
      // names keeps it.
      if (i == 0 && (p == "my_thirdparty2024" || p == "my_thirdparty"))
        out = out / "thirdparty" / gf_publisherFolderName(publisher);
      else if (i == 0 && (p == "my_simaddon2024" || p == "my_simaddon")) out /= "simaddon";
      else out /= p;
    }
    return out;
  }
  return fs::path(path);
}

fs::path gf_uniqueDownloadPath() {
  // One token per process keeps two programs sharing the folder apart; the counter keeps calls apart.
  static const unsigned token = std::random_device{}();
  const fs::path folder = gf_programPath(kDownloadFolder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder / fmt::format("dl-{:08x}-{}.xml", token, g_downloadCounter.fetch_add(1));
}

fs::path gf_localAirportPath(const std::string& path) { return gf_programPath(fs::path(path)); }

}  // namespace kvt
