#include "tests/support/captured_log.h"

#include "core/log.h"
#include "core/log_repeats.h"
#include "tests/support/files.h"

namespace kvt::test {

CapturedLog::CapturedLog() {
  gf_openLogFileAt(path());
  gf_resetRepeatedLines();  // a line of a kind an earlier test wrote is written again in this log
}

CapturedLog::~CapturedLog() { gf_closeLogFile(); }

std::string CapturedLog::text() {
  gf_flushLog();
  return gf_readFile(path());
}

std::vector<std::string> CapturedLog::lines() { return gf_logLinesOf(path()); }

std::vector<std::string> gf_logLinesOf(const std::filesystem::path& logFile) {
  gf_flushLog();
  std::vector<std::string> lines = gf_splitLines(gf_readFile(logFile));
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

}  // namespace kvt::test
