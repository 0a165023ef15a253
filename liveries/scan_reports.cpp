// The scan's report lists and report files.
#include "liveries/scan_reports.h"

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/folders.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/text_files.h"
#include "liveries/livery_indexes.h"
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

enum class Plural { None, UnlessOne, WhenMany };

// How one report is written and summarised; the summary's fields are {n} (the number of lines), {s}
// (the plural ending) and {path}.
struct ReportWriting {
  ScanReport report;
  bool sorted;
  std::string_view summary;
  Plural plural;
};

constexpr std::array<ReportWriting, 5> kErrorReports = {{
    {ScanReport::InvalidAirlines, true, "{n} invalid airline code{s}, see {path}", Plural::UnlessOne},
    {ScanReport::InvalidModels, true, "{n} invalid model code{s}, see {path}", Plural::UnlessOne},
    {ScanReport::Fixes, false, "{n} code fixes, see {path}", Plural::None},
    {ScanReport::InvalidCfgFiles, true, "{n} invalid aircraft.cfg files, see {path}", Plural::None},
    {ScanReport::IncompleteFltsims, true, "{n} incomplete [fltsim.x] sections, see {path}", Plural::None},
}};
constexpr std::array<ReportWriting, 3> kInfoReports = {{
    {ScanReport::EmptyCfgFiles, true, "{n} empty aircraft.cfg files, see {path}", Plural::None},
    {ScanReport::Conversions, false, "{n} liveries updated with real live data from dbase, see {path}", Plural::None},
    {ScanReport::SkippedOnPriority, true, "{n} liverie{s} skipped on priority, see {path}", Plural::WhenMany},
}};

void lf_logSummary(const ReportWriting& w) {
  const std::size_t n = lf_list(w.report).lines.size();
  const bool many = w.plural == Plural::UnlessOne ? n != 1 : w.plural == Plural::WhenMany && n > 1;
  gf_logLine(fmt::format(fmt::runtime(w.summary), fmt::arg("n", n), fmt::arg("s", many ? "s" : ""),
                         fmt::arg("path", gf_scanReportPath(w.report).string())));
}

// Writes the non-empty lists of one batch (sorted first when asked) side by side, each file on a
// thread of its own (their syncs overlap), then logs each list's summary in the batch's order, or a
// marked line when its file could not be written: a summary pointing at a file that is not there would
// mislead. An exception of a write is raised when its place in that order is reached.
template <std::size_t N>
void lf_writeReports(const std::array<ReportWriting, N>& batch, bool writeFiles) {
  struct Job {
    const ReportWriting* writing;
    bool written = false;
    std::exception_ptr failure;
  };
  std::vector<Job> jobs;
  for (const ReportWriting& w : batch) {
    std::vector<std::string>& lines = lf_list(w.report).lines;
    if (lines.empty()) continue;
    if (w.sorted) std::sort(lines.begin(), lines.end());
    jobs.push_back({&w, false, nullptr});
  }
  const auto write = [](Job& job) {
    try {
      job.written =
          gf_writeListLines(lf_list(job.writing->report).lines, gf_programPath(gf_scanReportPath(job.writing->report)));
    } catch (...) {
      job.failure = std::current_exception();
    }
  };
  if (writeFiles) {
    std::vector<std::thread> writers;
    for (std::size_t i = 1; i < jobs.size(); ++i) {
      try {
        writers.emplace_back(write, std::ref(jobs[i]));
      } catch (const std::system_error&) {
        write(jobs[i]);  // no thread: written here
      }
    }
    if (!jobs.empty()) write(jobs.front());
    for (std::thread& t : writers) t.join();
  }
  for (const Job& job : jobs) {
    if (job.failure) std::rethrow_exception(job.failure);
    if (writeFiles && !job.written) {
      gf_logMarkedLine(fmt::format("could not write {}", gf_scanReportPath(job.writing->report).string()));
      continue;
    }
    lf_logSummary(*job.writing);
  }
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
    const bool errors = std::any_of(kErrorReports.begin(), kErrorReports.end(),
                                    [](const ReportWriting& w) { return !lf_list(w.report).lines.empty(); });
    gf_logLine(errors ? "\nErrors:" : "\nNo errors");
    if (errors) {
      const std::filesystem::path folder = gf_programPath(g_outputErrorsFolder);
      if (!std::filesystem::is_directory(folder)) std::filesystem::create_directories(folder);
    }
    lf_writeReports(kErrorReports, true);
    gf_logLine("\nInformation:");
    // The info folder is made by the start-up's folder preparation; without it the summaries are
    // still logged, as the findings are real.
    const bool infoFolder = std::filesystem::is_directory(gf_programPath(g_outputInfoFolder));
    lf_writeReports(kInfoReports, infoFolder);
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
