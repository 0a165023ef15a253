// The scan's report lists and report files.
#include "liveries/scan_reports.h"

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "core/folders.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/text_files.h"
#include "liveries/dont_use_titles.h"
#include "liveries/livery_list.h"

namespace kvt {

namespace {

struct ReportList {
  std::mutex mutex;
  std::vector<std::string> lines;
};

std::array<ReportList, kScanReportCount> g_reportLists;

ReportList& lf_list(ScanReport report) { return g_reportLists[static_cast<std::size_t>(report)]; }

const std::array<std::filesystem::path, kScanReportCount> g_reportPaths = {
    g_outputErrorsFolder / "InvalidAirlineCodes.txt",
    g_outputErrorsFolder / "InvalidAircraftCodes.txt",
    g_outputErrorsFolder / "Fixes.txt",
    g_outputErrorsFolder / "InvalidAircraftCfgFiles.txt",
    g_outputErrorsFolder / "IncompleFltsimSections.txt",
    g_outputInfoFolder / "AircraftCfgWithNoFltsimSection.txt",
    g_outputInfoFolder / "AirlineModelConversions.txt",
    g_outputInfoFolder / "LiveriesSkippedOnPriority.txt",
};

// The plural part of a summary with one: "s" unless the count is one ("-" stands for none, an
// empty text for a summary without a plural part).
std::string_view lf_pluralUnlessOne(std::size_t n) { return n == 1 ? "-" : "s"; }

// Writes one list (sorted first when asked) and logs its summary, or a marked line when the file
// could not be written: a summary pointing at a file that is not there would mislead.
void lf_logSummary(ScanReport report, std::string_view summaryFormat, std::string_view plural) {
  const std::size_t n = lf_list(report).lines.size();
  const std::string path = gf_scanReportPath(report).string();
  if (plural.empty())
    gf_logLine(fmt::format(fmt::runtime(summaryFormat), n, path));
  else
    gf_logLine(fmt::format(fmt::runtime(summaryFormat), n, plural == "-" ? "" : plural, path));
}

void lf_writeReport(ScanReport report, bool sorted, std::string_view summaryFormat, std::string_view plural) {
  std::vector<std::string>& lines = lf_list(report).lines;
  if (lines.empty()) return;
  if (sorted) std::sort(lines.begin(), lines.end());
  const std::filesystem::path& path = gf_scanReportPath(report);
  const std::filesystem::path target = gf_programPath(path);
  if (!gf_writeListLines(lines, target)) {
    gf_logMarkedLine(fmt::format("could not write {}", path.string()));
    return;
  }
  lf_logSummary(report, summaryFormat, plural);
}

}  // namespace

const std::filesystem::path& gf_scanReportPath(ScanReport report) {
  return g_reportPaths[static_cast<std::size_t>(report)];
}

void gf_addReportLine(ScanReport report, std::string line) {
  ReportList& list = lf_list(report);
  std::lock_guard lock(list.mutex);
  list.lines.push_back(std::move(line));
}

std::vector<std::string> gf_reportLines(ScanReport report) {
  ReportList& list = lf_list(report);
  std::lock_guard lock(list.mutex);
  return list.lines;
}

void gf_addFix(std::string text) { gf_addReportLine(ScanReport::Fixes, std::move(text)); }
void gf_addInvalidAircraftCfg(std::string text) { gf_addReportLine(ScanReport::InvalidCfgFiles, std::move(text)); }
void gf_addIncompleteFltsim(std::string text) { gf_addReportLine(ScanReport::IncompleteFltsims, std::move(text)); }

void gf_addInvalidAirlineCode(const std::string& code, const std::string& path, const std::string& suffix) {
  gf_addReportLine(ScanReport::InvalidAirlines, fmt::format("{:12} in {} ", code, path) + suffix);
}

void gf_addInvalidModelCode(const std::string& code, const std::string& path) {
  gf_addReportLine(ScanReport::InvalidModels, fmt::format("{:16} in {}", code, path));
}

bool gf_writeListLines(const std::vector<std::string>& lines, const std::filesystem::path& path) {
  return gf_writeLines(lines, path);
}

void gf_reportScanResults() {
  try {
    const bool errors = std::any_of(g_reportLists.begin(), g_reportLists.begin() + 5,
                                    [](const ReportList& l) { return !l.lines.empty(); });
    gf_logLine(errors ? "\nErrors:" : "\nNo errors");
    if (errors) {
      const std::filesystem::path folder = gf_programPath(g_outputErrorsFolder);
      if (!std::filesystem::is_directory(folder)) std::filesystem::create_directories(folder);
    }
    auto count = [](ScanReport r) { return lf_list(r).lines.size(); };
    lf_writeReport(ScanReport::InvalidAirlines, true, "{} invalid airline code{}, see {}",
                   lf_pluralUnlessOne(count(ScanReport::InvalidAirlines)));
    lf_writeReport(ScanReport::InvalidModels, true, "{} invalid model code{}, see {}",
                   lf_pluralUnlessOne(count(ScanReport::InvalidModels)));
    lf_writeReport(ScanReport::Fixes, false, "{} code fixes, see {}", "");
    lf_writeReport(ScanReport::InvalidCfgFiles, true, "{} invalid aircraft.cfg files, see {}", "");
    lf_writeReport(ScanReport::IncompleteFltsims, true, "{} incomplete [fltsim.x] sections, see {}", "");
    gf_logLine("\nInformation:");
    // The info folder is made by the start-up's folder preparation; without it the summaries are
    // still logged, as the findings are real.
    const bool infoFolder = std::filesystem::is_directory(gf_programPath(g_outputInfoFolder));
    auto info = [&](ScanReport r, bool sorted, std::string_view format, std::string_view plural) {
      std::vector<std::string>& lines = lf_list(r).lines;
      if (lines.empty()) return;
      if (infoFolder)
        lf_writeReport(r, sorted, format, plural);
      else
        lf_logSummary(r, format, plural);
    };
    info(ScanReport::EmptyCfgFiles, true, "{} empty aircraft.cfg files, see {}", "");
    info(ScanReport::Conversions, false, "{} liveries updated with real live data from dbase, see {}", "");
    const std::size_t skipped = count(ScanReport::SkippedOnPriority);
    info(ScanReport::SkippedOnPriority, true, "{} liverie{} skipped on priority, see {}", skipped > 1 ? "s" : "-");
  } catch (const std::exception& e) {
    // The scan goes on without the remaining reports; the log says why they are missing.
    gf_logMarkedLine(fmt::format("writing the scan reports failed: {}", e.what()));
  }
}

void gf_clearScanReports() {
  for (ReportList& list : g_reportLists) {
    std::lock_guard lock(list.mutex);
    list.lines.clear();
    list.lines.shrink_to_fit();
  }
  {
    std::lock_guard lock(g_liveryTitlesMutex);
    g_liveryTitles.clear();
  }
  gf_clearDontUseTitles();
}

}  // namespace kvt
