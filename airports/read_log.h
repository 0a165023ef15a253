#pragma once
// The log lines a read writes while it runs off the main loop, kept as data for the main loop to
// write in their place among what applying the read logs.
//
// Threads: filled on the reading thread, then handed over whole and written on the main-loop thread.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"

namespace kvt {

struct LoggedLine {
  std::string text;
  bool flush = false;
};
using ReadLog = std::vector<LoggedLine>;

// While one lives on a thread, that thread's log lines are appended to the log given.
class ReadLogCapture {
 public:
  explicit ReadLogCapture(ReadLog& log)
      : m_redirect([&log](std::string line, bool flush) {
          log.push_back({std::move(line), flush});
        }) {}

 private:
  LogRedirect m_redirect;
};

// Writes the lines [from, to) of the log, in order.
inline void gf_writeReadLog(const ReadLog& log, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < log.size(); ++i) gf_writeLogLine(log[i].text, log[i].flush);
}
inline void gf_writeReadLog(const ReadLog& log) { gf_writeReadLog(log, 0, log.size()); }

}  // namespace kvt
