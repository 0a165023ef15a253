#pragma once
// The findings of a livery scan: one list of text lines per kind of finding, written at the end
// of the scan to output/errors (problems to repair) or output/info (information), each only when
// it holds a line, with a short summary in the log.
//
// Thread ownership: gf_addReportLine may be called from any thread (each list has its own mutex,
// held for one append). gf_reportScanResults and gf_clearScanReports run on the start-up thread
// when no scan worker runs any more; the report's file writers read the lists on threads of their
// own while it waits for them.
#include <filesystem>
#include <string>
#include <vector>

namespace kvt {

enum class ScanReport {
  InvalidAirlines,    // errors/InvalidAirlineCodes.txt (sorted)
  InvalidModels,      // errors/InvalidAircraftCodes.txt (sorted)
  Fixes,              // errors/Fixes.txt (order of appending)
  InvalidCfgFiles,    // errors/InvalidAircraftCfgFiles.txt (sorted)
  IncompleteFltsims,  // errors/IncompleFltsimSections.txt (sorted)
  EmptyCfgFiles,      // info/AircraftCfgWithNoFltsimSection.txt (sorted)
  Conversions,        // info/AirlineModelConversions.txt (order of appending)
  SkippedOnPriority,  // info/LiveriesSkippedOnPriority.txt (sorted)
};
inline constexpr int kScanReportCount = 8;

// Report files, relative to the program folder.
const std::filesystem::path& gf_scanReportPath(ScanReport report);

// Appends one line to a report list.
void gf_addReportLine(ScanReport report, std::string line);
// A copy of a list's lines in the order appended.
std::vector<std::string> gf_reportLines(ScanReport report);

// The appenders of the aircraft.cfg readers.
void gf_addFix(std::string text);
void gf_addInvalidAircraftCfg(std::string text);
void gf_addIncompleteFltsim(std::string text);
// "{:12} in {} " with code and path, then the suffix.
void gf_addInvalidAirlineCode(const std::string& code, const std::string& path, const std::string& suffix);
// "{:16} in {}" with code and path.
void gf_addInvalidModelCode(const std::string& code, const std::string& path);

// Writes every text followed by a line end into the file, replacing it atomically; false when
// it could not be written.
bool gf_writeListLines(const std::vector<std::string>& lines, const std::filesystem::path& path);

// Writes the non-empty lists to their files below the program folder and logs the summary.
void gf_reportScanResults();
// Empties every report list, the scan's registered titles and the don't-use titles.
void gf_clearScanReports();

}  // namespace kvt
