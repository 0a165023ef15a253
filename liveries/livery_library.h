#pragma once
// The livery library as the rest of the program sees it: the livery count, the scan or
// read-back at start-up, the index lookups and the matching summary.
//
// Thread ownership: the scan and the index build run on the start-up thread; the lookups on
// the start-up and main-loop threads; the count and the processed flag are atomics the window
// reads.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "liveries/livery_list.h"
#include "liveries/scanned_liveries_file.h"

namespace kvt {

extern std::atomic<std::int64_t> g_liveryCount;  // -1 until known
extern std::atomic<bool> g_liveriesProcessed;    // indexes built in this process
// ICAO types with installed liveries for the categories 0, 1 and 5.
extern std::array<std::vector<std::string>, 3> g_categoryModels;

// Scans the folders (or, automatic, the AI-traffic packages) or reads the last scan back,
// then builds the indexes once per process. Always true; failures are exceptions.
bool gf_scanOrReadLiveries(bool scan, bool automatic, bool prioritized, const std::vector<std::string>& folders);
// Writes the summary of the live-traffic livery matching to the log.
void gf_liveryMatchingSummary();
// Empties the indexes so that the next start-up builds them again.
void gf_resetLiveryIndexes();
bool gf_modelHasLivery(const std::string& icaoType);
bool gf_airlineHasModel(const std::string& airline, const std::string& icaoType);
std::vector<std::string> gf_airlinePrefixes();

}  // namespace kvt
