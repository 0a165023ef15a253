#pragma once
// Where the airport file of an airport comes from: the publisher folder (files generated for the
// user's publisher scenery, or one-line redirects into the server's archive), the add-on folder,
// or the archive's stock files; and where its learned file lies. Paths are texts relative to the
// program folder with "/" separators: "airports/..." names a local file, "archive/..." a file of
// the archive. Every code, publisher and redirect line is checked before it names a file or a
// download, and downloads land under unique temporary names first.
//
// Transfers from the archive run on threads of their own (counted threads, which a stop ends
// within about a second): a call starts the transfer, or finds it running, and waits for it at most
// the archive's wait (its connect timeout; within an ArchiveWaitScope, what is left of it); a
// transfer that takes longer is answered on a later call. Only a real not-found answer (HTTP 404 or 410) counts as absent and is kept for the run; a
// transfer that failed (no connection, a stall, a broken answer) is tried again on the next call.
//
// Threads: called on the park-airport worker (the closest-airport search, the park airport's load,
// which may wait for a transfer) and on the main-loop thread (which only asks whether an answer is
// pending); the answers, the running transfers, the limits and the downloader are guarded, so tests
// and other threads may set them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "refdata/download.h"

namespace kvt {

// How a transfer from the archive ended.
enum class ArchiveFetch { Received, Absent, Failed };
// Fetches url into target (whole, or not at all). Runs on a transfer thread.
using ArchiveDownloader = std::function<ArchiveFetch(const std::string& url, const std::filesystem::path& target)>;
// Replaces the downloader (tests); nullptr restores the libcurl one with the archive's limits.
void gf_setArchiveDownloader(ArchiveDownloader downloader);
// Forgets what the archive answered so far (the answers are kept for the run) and the transfers
// under way, which end on their own and leave nothing behind.
void gf_resetArchiveAnswers();
// Forgets as gf_resetArchiveAnswers, then waits until every transfer thread has ended and joins it.
void gf_endArchiveTransfers();
// Transfer threads still running (a stop waits for them a while).
int gf_archiveTransfersRunning();

// The archive's transfer limits: no total time limit (a slow link is no fault), but a connect
// timeout, a stall limit and a size limit; and how long a call waits for its transfer.
struct ArchiveLimits {
  long connectTimeoutMs = 3000;        // a reachable server answers a connection well within this
  long stallSeconds = 15;              // this long below stallBytesPerSecond ends a transfer
  long stallBytesPerSecond = 1024;     // a link slower than this delivers no airport file in time
  std::int64_t maxBytes = 20LL << 20;  // no airport file comes near this size
  long waitMs = 3000;                  // the longest a call waits for its transfer: the connect timeout
};
void gf_setArchiveLimits(const ArchiveLimits& limits);
ArchiveLimits gf_archiveLimits();
// The download limits of an archive transfer: the program's own, with the archive's connect timeout,
// stall limit and size cap, and no total limit.
DownloadLimits gf_archiveDownloadLimits(const ArchiveLimits& archive);

// While one lives on a thread, every wait of that thread for a transfer ends by one deadline, the
// archive's wait after the scope began: a job of the park-airport worker that asks the archive
// several times (the nearest airports' stands and the file of the closest; the park airport's path
// and file) waits at most that long in all.
// Scopes nest; the outermost one sets the deadline.
class ArchiveWaitScope {
 public:
  ArchiveWaitScope();
  ~ArchiveWaitScope();
  ArchiveWaitScope(const ArchiveWaitScope&) = delete;
  ArchiveWaitScope& operator=(const ArchiveWaitScope&) = delete;

 private:
  bool m_outermost = false;
};

// lf_readFileFromOnline's answer while the transfer is still under way (asked again later).
inline constexpr std::string_view kArchiveStillFetching = "still downloading from on line";
// Whether a transfer that tells whether the archive has the code's stock file is under way.
bool gf_archiveAnswerPending(const std::string& icao);

// An ICAO code that may name a file or a download: 1 to 8 letters and digits.
bool gf_isSafeIcao(std::string_view code);
// A publisher's name as one folder name: characters other than letters, digits, blank, '.', '_'
// and '-' become '_'; a name of dots alone (or none) becomes underscores.
std::string gf_publisherFolderName(std::string_view publisher);
// A path from a redirect file in the accepted forms (archive/stock/ICAO.xml,
// archive/simaddon/ICAO.xml, archive/thirdparty/<publisher>/ICAO.xml, or a relative path below
// "airports/" without ".."), with "\" taken as "/"; empty when it is refused.
std::optional<std::string> gf_acceptedAirportPath(std::string_view line);

// The airport file to use for the code; empty when there is none.
std::string gf_airportFilePath(const std::string& icao);
// Whether the code has a local file or redirect, or the archive's stock file.
bool gf_airportFileExists(const std::string& icao);
// Whether the archive has the code's stock file (its answer kept for the run); false while the
// transfer is under way or after it failed (asked again on the next call).
bool lf_stockArchiveHas(const std::string& icao);
// The first line of a redirect file cut after its last 'l'; false when it has no line.
bool lf_readRedirect(const std::filesystem::path& path, std::string& line);
// The download address of an archive path (every path segment percent-encoded).
std::string lf_archiveUrl(const std::string& archivePath);
// Fetches the archive file into localPath; empty on success, kArchiveStillFetching while the
// transfer is under way, else "error downloading from on line".
std::string lf_readFileFromOnline(const std::string& archivePath, const std::filesystem::path& localPath);
// The learned file of an airport file path (relative to the program folder).
std::filesystem::path lf_learnedFilePath(const std::string& path, const std::string& publisher);

// A unique name in the program's temporary download folder (the folder is made when missing).
std::filesystem::path gf_uniqueDownloadPath();

// The program-folder file of a relative path text.
std::filesystem::path gf_localAirportPath(const std::string& path);

}  // namespace kvt
