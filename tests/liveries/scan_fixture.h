/*
 * Declaring a LiveryEnv at the top of a test is enough to use this set-up, since its constructor
 * and destructor do the work. The constructor makes the folders, points the program at them, fills
 * the reference tables and empties the liveries and reports; the destructor clears most of this
 * again. The state behind it is global, so two of these objects alive at once would overwrite each
 * other's set-up. A test that needs only the tables can call fillLiveryRefdata by itself.
 */
#pragma once
// Shared set-up of the livery tests: a program folder in a temp folder, a captured log, small
// reference tables and empty scan state.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/workers.h"
#include "liveries/livery_regcodes.h"
#include "liveries/livery_library.h"
#include "liveries/livery_scan.h"
#include "liveries/scan_reports.h"
#include "refdata/dbase.h"
#include "refdata/fixes.h"
#include "tests/support/captured_log.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kvt::test {

inline void fillLiveryRefdata() {
  g_dbaseTables = DbaseTables{};
  for (const char* t : {"A20N", "A321", "B738", "B744", "C172", "C152", "B350", "R44", "C25C", "E190"})
    g_validModels.insert(t);
  g_largeModels = {"A20N", "A321", "B738", "E190"};
  g_heavyModels = {"B744"};
  g_buzjetModels = {"C25C"};
  g_rotorcraftModels = {"R44"};
  g_icaoAirlines = {"SKW", "AAL", "UAL", "PVT", "ZZZ", "BAW", "DLH", "KLM", "OTH"};
  // The type test relies on this pair: B73H must come out as B738 and leave a line in the report
  // of fixes.
  g_typeFixes = {{"B73H", "B738"}};
  g_pvtFixes = {"GOVX1"};
  g_govFixes = {"GOV"};
}

class LiveryEnv {
 public:
  LiveryEnv() {
    std::filesystem::create_directories(m_dir.path() / "output" / "info");
    std::filesystem::create_directories(m_dir.path() / "input" / "my_regcodes");
    gf_setProgramFolder(m_dir.path());
    fillLiveryRefdata();
    g_liveries.clear();
    gf_clearScanReports();
    g_suppressStub.assign(true);
    g_stopping.store(false);
    g_userClosed.store(false);
    g_maxWorkers.store(4);
    g_runningWorkers.store(0);
    gf_setAigRegcodesFetch({});
  }
  ~LiveryEnv() {
    gf_setAigRegcodesFetch({});
    gf_setLiveryWorkers({}, {});
    g_liveries.clear();
    gf_clearScanReports();
    g_dbaseTables = DbaseTables{};
    g_typeFixes.clear();
    g_pvtFixes.clear();
    g_govFixes.clear();
    g_stopping.store(false);
    // The destructor body runs before the members are destroyed, so the program folder stops
    // pointing at the temp folder before that goes away.
    gf_setProgramFolder(".");
  }
  // A copy would run the destructor's global clean-up a second time.
  LiveryEnv(const LiveryEnv&) = delete;
  LiveryEnv& operator=(const LiveryEnv&) = delete;

  const std::filesystem::path& dir() const { return m_dir.path(); }
  std::filesystem::path operator/(const std::string& name) const { return m_dir.path() / name; }
  std::vector<std::string> logLines() { return m_log.lines(); }
  bool logHas(const std::string& line) {
    const auto lines = logLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string logText() { return m_log.text(); }

  // Writes a file (folders made as needed).
  void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    gf_writeBytes(path, bytes);
  }

 private:
  TempDir m_dir;
  CapturedLog m_log;
};

// Taking the lines by value leaves the caller's list in its own order.
inline std::vector<std::string> sortedLines(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace kvt::test
