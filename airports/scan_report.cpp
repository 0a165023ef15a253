/*
 * Gathers text lines from several threads in one vector behind one mutex, until a single take
 * moves them all out.
 */
#include "airports/scan_report.h"

#include <mutex>

namespace kvt {

namespace {

std::mutex g_scanReportMutex;
std::vector<std::string> g_scanReport;  // guarded by g_scanReportMutex

}  // namespace

void gf_addScanReportLine(const std::string& text) {
  std::lock_guard lock(g_scanReportMutex);
  g_scanReport.push_back(text);
}

void gf_addScanReportLines(const std::vector<std::string>& lines) {
  std::lock_guard lock(g_scanReportMutex);
  g_scanReport.insert(g_scanReport.end(), lines.begin(), lines.end());
}

void gf_startScanReport(std::size_t room) {
  std::lock_guard lock(g_scanReportMutex);
  g_scanReport.clear();
  g_scanReport.reserve(room);
}

std::vector<std::string> gf_takeScanReport() {
  std::lock_guard lock(g_scanReportMutex);
  // Swapping moves the buffer out without copying a string; the shared vector is left empty and
  // without its reserved room.
  std::vector<std::string> lines;
  lines.swap(g_scanReport);
  return lines;
}

}  // namespace kvt
