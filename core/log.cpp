// The log file and its writers.
#include "core/log.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <cstdint>
#include <thread>

#include <fmt/format.h>

#include "core/day_slot.h"
#include "core/errors.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/version.h"

namespace kvt {

namespace {

// Error code of a log file that cannot be opened.
constexpr int kLogOpenErrorCode = 40;
constexpr std::string_view kIndent = "          ";  // continuation lines: ten blanks
// A written line reaches the file at most this late: well within a second for a reader of the file
// (tail -f, a crash), while a burst of lines still goes out in one write.
constexpr auto kFlushDelay = std::chrono::milliseconds(200);

// Writers only append to the stream's buffer; the flusher thread (one while the log is open) writes
// the buffer to the file kFlushDelay after the first line that is not yet there.
class Log {
 public:
  virtual ~Log() { close(); }

  void open(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    if (m_stream.is_open()) m_stream.close();
    m_stream.clear();
    m_stream.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    m_unflushed = false;
    if (m_stream.is_open() && !m_flusher.joinable())
      m_flusher = std::thread([this, generation = m_generation] { flushLoop(generation); });
  }
  void close() {
    std::thread flusher;
    {
      std::lock_guard lock(m_mutex);
      flusher = std::move(m_flusher);
      ++m_generation;  // ends the flusher of this opening, and only that one
      if (m_stream.is_open()) {
        m_stream.flush();
        m_stream.close();
      }
      m_unflushed = false;
    }
    m_wake.notify_all();
    // Joined outside the mutex, which the flusher takes.
    if (flusher.joinable()) flusher.join();
  }
  bool isOpen() {
    std::lock_guard lock(m_mutex);
    return m_stream.is_open();
  }
  // Writes the pieces under the mutex; the open test is made under it too, so a closing
  // GUI thread never races a writer.
  void write(std::string_view a, std::string_view b, bool flush) {
    std::lock_guard lock(m_mutex);
    if (!m_stream.is_open()) return;
    m_stream << a << b << '\n';
    if (flush) {
      m_stream.flush();
      m_unflushed = false;
    } else if (!m_unflushed) {
      m_unflushed = true;
      m_wake.notify_all();  // only for the first line of a burst: later ones find it raised
    }
  }
  void flush() {
    std::lock_guard lock(m_mutex);
    if (m_stream.is_open()) m_stream.flush();
    m_unflushed = false;
  }

 private:
  // The flusher thread of one opening: waits for a line that is not in the file yet, gives the burst
  // kFlushDelay, then flushes; ends when the log is closed (the generation moves on).
  void flushLoop(std::uint64_t generation) {
    std::unique_lock lock(m_mutex);
    const auto closed = [&] { return m_generation != generation; };
    for (;;) {
      m_wake.wait(lock, [&] { return closed() || m_unflushed; });
      if (closed()) return;
      m_wake.wait_for(lock, kFlushDelay, closed);
      if (closed()) return;  // the close flushed
      m_stream.flush();
      m_unflushed = false;
    }
  }

  std::mutex m_mutex;  // the log mutex: guards every member
  std::ofstream m_stream;
  bool m_unflushed = false;        // lines were written since the last flush
  std::uint64_t m_generation = 0;  // one more at every close
  std::condition_variable m_wake;  // a first unflushed line, or the close
  std::thread m_flusher;           // runs while the log is open
};

Log& lf_log() {
  static Log log;  // built on first use, so logging works during static initialisation
  return log;
}

// The innermost redirection of this thread; none while its lines go to the file.
thread_local LogRedirect* t_redirect = nullptr;
thread_local LogSink* t_sink = nullptr;

void lf_write(std::string_view a, std::string_view b, bool flush) {
  if (t_sink != nullptr) {
    std::string line;
    line.reserve(a.size() + b.size());
    line.append(a).append(b);
    (*t_sink)(std::move(line), flush);
    return;
  }
  lf_log().write(a, b, flush);
}

}  // namespace

void gf_keepOldCopies(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  fs::path name = path.filename();
  if (!name.has_extension()) return;
  fs::path stem = name.stem();
  fs::path ext = name.extension();
  fs::path first = path.parent_path() / (stem.string() + "0" + ext.string());
  fs::path second = path.parent_path() / (stem.string() + "00" + ext.string());
  if (gf_pathExists(first)) gf_copyFileOver(first, second);
  if (gf_pathExists(path)) gf_copyFileOver(path, first);
}

void gf_openLogFileAt(const std::filesystem::path& path) {
  gf_keepOldCopies(path);
  lf_log().open(path);
  if (!lf_log().isOpen()) {
    throw SysErrorException(kLogOpenErrorCode, "Failed to write file " + path.filename().string());
  }
  lf_log().write(fmt::format("{} (utc) Kestrove version {} for MSFS 2020/2024", gf_asciiTime(gf_nowSeconds()),
                             g_programVersion.toString()),
                 "", false);
}

void gf_openLogFile() { gf_openLogFileAt(gf_programFolder() / kLogFileName); }
void gf_closeLogFile() { lf_log().close(); }
bool gf_logIsOpen() { return lf_log().isOpen(); }
void gf_flushLog() { lf_log().flush(); }

void gf_logLine(std::string_view text) { lf_write(text, "", false); }
void gf_log(const std::string& text) { lf_write(text, "", false); }
void gf_logMarkedLine(std::string_view text) { lf_write(g_logMarker, text, true); }
void gf_logIndented(std::string_view text) { lf_write(kIndent, text, false); }
void gf_writeLogLine(std::string_view line, bool flush) { lf_write(line, "", flush); }

LogRedirect::LogRedirect(LogSink sink) : m_sink(std::move(sink)), m_outer(t_redirect) {
  t_redirect = this;
  t_sink = &m_sink;
}

LogRedirect::~LogRedirect() {
  t_redirect = m_outer;
  t_sink = m_outer != nullptr ? &m_outer->m_sink : nullptr;
}

std::string gf_bannerLine(int width, int extraWidth, bool leadingNewline, bool trailingNewline, std::string_view text) {
  std::string out = leadingNewline ? "\n" : "";
  long long n = static_cast<long long>(width) + extraWidth;
  if (n < 0) n = 0;  // a negative width gives no stars, never a huge repeat count
  if (n % 2 != 0) ++n;
  if (text.empty()) {
    out.append(static_cast<std::size_t>(n), '*');
  } else if (n > static_cast<long long>(text.size()) + 2) {
    std::size_t side = static_cast<std::size_t>(n / 2 - 1);
    out.append(side, '*');
    out += ' ';
    out += text;
    out += ' ';
    out.append(side, '*');
  } else {
    out += text;
  }
  if (trailingNewline) out += '\n';
  return out;
}

}  // namespace kvt
