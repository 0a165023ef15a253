#pragma once
// The program's one text log, Log.txt in the program folder. Every thread writes to it
// through one mutex, the innermost lock of the program: hold any other lock while logging,
// never take another lock while the log mutex is held. Callers format their lines first.
// A write only fills the stream's buffer; a flusher thread that runs while the log is open puts
// every line in the file within a fraction of a second.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kvt {

inline constexpr std::string_view g_logMarker = "===> ";
inline constexpr std::string_view kLogFileName = "Log.txt";

// Keeps two older copies of the file: "<stem>0<ext>" and "<stem>00<ext>" beside it (copies,
// not moves: first copy -> second copy, then the file -> first copy). A file name without an
// extension does nothing. Throws std::filesystem::filesystem_error ("exists", "copy_file").
void gf_keepOldCopies(const std::filesystem::path& path);

// Opens Log.txt in the program folder (gf_programFolder()), after keeping its old copies,
// truncates it and writes the header line
// "<asciiTime> (utc) Kestrove version 10.7.1 for MSFS 2020/2024".
// Throws SysErrorException 40 "Failed to write file Log.txt" when it cannot be opened.
void gf_openLogFile();
// The same with the log file given (used by the entry's tests and tools).
void gf_openLogFileAt(const std::filesystem::path& path);
// Flushes and closes the log (waits for a line being written). Harmless when closed.
void gf_closeLogFile();
bool gf_logIsOpen();
void gf_flushLog();

// Writers: nothing happens while the log is closed.
void gf_logLine(std::string_view text);        // text + "\n"
void gf_log(const std::string& text);          // text + "\n"
void gf_logMarkedLine(std::string_view text);  // "===> " + text + "\n", flushed
void gf_logIndented(std::string_view text);    // ten blanks + text + "\n"

// A thread's lines held back: while one lives on a thread, every line that thread writes goes to
// the sink as the file would take it (marker or indent included; flush tells a marked line) and not
// to the file. Work done off the main loop keeps its lines so, for the main loop to write them where
// the work's effects take place. Redirections nest; each is undone on its own thread.
using LogSink = std::function<void(std::string line, bool flush)>;
class LogRedirect {
 public:
  explicit LogRedirect(LogSink sink);
  ~LogRedirect();
  LogRedirect(const LogRedirect&) = delete;
  LogRedirect& operator=(const LogRedirect&) = delete;

 private:
  LogSink m_sink;
  LogRedirect* m_outer;
};
// Writes a line a sink took (it goes to the calling thread's own redirection, if it has one).
void gf_writeLogLine(std::string_view line, bool flush);

// Builds (does not write) a banner line of '*': see the log's heading conventions.
std::string gf_bannerLine(int width, int extraWidth, bool leadingNewline, bool trailingNewline, std::string_view text);

}  // namespace kvt
