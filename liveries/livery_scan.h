#pragma once
// The livery scan: walks the livery folders (the lfolder settings, or the AI-traffic packages of
// the Community folder), hands every aircraft.cfg to a worker thread, merges the workers' records
// into g_liveries in discovery order, updates them from the registration data base, applies the
// folder priorities, writes the scan reports, sorts the list and writes the scanned-livery file.
//
// Thread ownership: everything here runs on the start-up thread except the workers, which share
// only the report lists, the registered titles and the log. Every worker a walk started has ended
// when the walk returns, on every way out (end, iterator failure, stop).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "liveries/livery_list.h"

namespace kvt {

// A worker: the records of one aircraft.cfg, ordered by LiveryData::operator<.
using LiveryWorker = std::function<std::list<LiveryData>(std::int32_t priority, const std::filesystem::path& path)>;
// The workers the walk starts: ordinary and IVAO files. Tests replace them; empty restores both.
void gf_setLiveryWorkers(LiveryWorker ordinary, LiveryWorker ivao);

// A path longer than this is not descended into.
inline constexpr std::size_t kMaxWalkedPathLength = 249;
// Folder priorities stop counting up here.
inline constexpr std::int32_t kMaxFolderPriority = 10;

struct LiveryScanState {
  std::int32_t priority = 0;
  std::size_t total = 0;
  std::size_t lastSize = 0;
};

// Deletes the results of the previous scan; the first failure is logged and ends the deletion.
void gf_removePreviousScanFiles();
// Appends the known AI-traffic packages among the Community folder's entries (each at most once).
void gf_automaticScan(const std::filesystem::path& community, std::vector<std::string>& found);
// Checks and walks one livery folder, logging what it added.
void gf_scanLiveryFolder(LiveryScanState& state, const std::string& folder);
// The recursive walk of one livery folder with its workers, merging into g_liveries; false when a
// stop cut it short (what the finished workers found is not merged then).
bool gf_searchLiveriesInFolder(std::int32_t priority, const std::filesystem::path& root);
// Updates one record from the registration record of its code, reporting each change.
void gf_logConversion(LiveryData& record);

// The scan proper (without the index build): false when a stop cut it short (nothing written),
// true when g_liveries holds the sorted result and the file is written. Throws
// UserErrorException 53 when no livery was found.
bool gf_scanLiveryFolders(bool automatic, bool prioritized, std::vector<std::string> folders);

}  // namespace kvt
