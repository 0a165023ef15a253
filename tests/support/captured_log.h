#pragma once
// The program's log opened in a temp folder of its own for one test, and read back. Repeated log lines
// are re-armed, so the first line of each kind shows in this log.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kvt::test {

class CapturedLog {
 public:
  CapturedLog();
  ~CapturedLog();
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  // The whole file, flushed first.
  std::string text();
  // The lines after the header line.
  std::vector<std::string> lines();
  std::filesystem::path path() const { return m_dir / "Log.txt"; }

 private:
  TempDir m_dir;
};

// The lines of a log file after its header line (the log flushed first); empty when there is none.
std::vector<std::string> gf_logLinesOf(const std::filesystem::path& logFile);

}  // namespace kvt::test
