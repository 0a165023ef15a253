#pragma once
// The airport scan: walks the simulator's package folders for scenery files, reads every file
// with an airport section in a worker job of its own, links each airport to an archived
// airport file or generates its file, writes the report AirportsScanLog.txt and starts the
// copies for offline learning.
//
// Threads: the scan runs on the start-up thread; each scenery file is read by its own worker
// (at most g_maxWorkers at once), and every worker has ended when the scan returns. The
// airport names, the data base and the settings are only read while the scan runs. The copies
// for offline learning go on after it returns (offline_learning.h); a scan waits for the
// copies of the one before.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "airports/bgl_reader.h"

namespace kvt {

inline const std::filesystem::path g_airportsScanLogFile =
    std::filesystem::path("output") / "info" / "AirportsScanLog.txt";

// Scans the caller's folders, then the simulator's Official (MSFS 2020) and Community folders;
// whether an airport was linked or generated.
bool gf_scanAddonAirports(const std::vector<std::string>& extraFolders);
void lf_scanFolder(const std::filesystem::path& folder);
void lf_scanFolderForBgl(const std::filesystem::path& folder);
// Whether the walk passes over the entry: the skip words are looked for in the path below the
// scanned folder, the length limit holds for the whole path.
bool lf_skipScanPath(const std::string& relativePath, const std::string& fullPath);
bool lf_isBglFile(const std::string& extension);
// The worker job of one scenery file; throws what went wrong.
void lf_toParkingPositions(const std::filesystem::path& file);
void lf_processAirportRecord(const BglWords& words, std::uint64_t position, std::int64_t length,
                             const std::string& icao, const std::filesystem::path& file);

}  // namespace kvt
