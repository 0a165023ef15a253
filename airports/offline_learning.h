#pragma once
// The copies for offline learning: at the end of an airport scan, each airport file the scan
// generated in the publisher folder whose stock file in the server's archive already shows
// enough learned traffic, and whose publisher data is good, is copied into TBLO (MSFS 2020) or
// TBLO2024 (MSFS 2024), which the log asks the user to send in.
//
// Threads: the scan's thread lists the files and starts the step. The stock files are fetched on
// download threads, at most kOfflineLearningDownloads at once, each within the archive's limits
// (connect timeout, stall limit, size limit); the step's own thread takes their answers in list
// order, copies and logs, so that the log reads as when one airport followed the other. Those are
// counted threads: the main loop never waits for them, a stop ends them within about a second (the
// airports not yet checked are left), and the next scan waits for the step to end first. The
// count g_offlineLearningCopies rises with each copy (the status window shows it), and the message
// line tells how many airports were checked.
#include <filesystem>
#include <functional>
#include <string>

namespace kvt {

// A few at once: the round trips to the server overlap, while the server, which every user's scan
// asks, sees no more than a few transfers from one program.
inline constexpr int kOfflineLearningDownloads = 4;

// Starts the copy step of the scan that has just ended; the airport files are listed, and the
// user's own left out, before it returns.
void gf_startOfflineLearningCopies();
// Waits until a copy step under way has ended (at once when none runs) and joins its thread.
void gf_waitForOfflineLearningCopies();
// Whether a copy step runs on its thread now (a stop waits for it a while).
bool gf_offlineLearningCopiesRunning();
// The whole copy step on the calling thread (its downloads still run a few at once).
void lf_copyForOfflineLearning();

// Whether the code's archived stock file shows enough learned traffic; a file that cannot be
// fetched or loaded is logged "{} Not suitable for offline learning".
bool gf_suitableForOfflineLearning(const std::string& icao);
// Empty when the airport file's publisher data is good enough, else why not.
std::string gf_compareAirportPublisher(const std::filesystem::path& path);

// Tests: the download of an archived stock file (url, local path) -> whether it arrived; nullptr
// restores the download server. Called on the download threads.
using StockDownload = std::function<bool(const std::string&, const std::filesystem::path&)>;
void gf_setStockDownload(StockDownload download);
// Tests and benchmarks: how many downloads run at once (0 restores kOfflineLearningDownloads).
void gf_setOfflineLearningDownloads(int count);

}  // namespace kvt
