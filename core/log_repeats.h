#pragma once
// Log lines about what arrives from outside (the network, files of other programs). Such input can
// come at any rate and hold any bytes, so what a line quotes of it is cut short and made printable
// (gf_quoted), and a kind of line that outside input can repeat is written once and then only
// counted (RepeatedLine), with a summary line per kind from the per-minute step when its count
// changed. Any thread may write; lock order: the registry, then a line's own mutex, then the log.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kvt {

// The most bytes of an outside text a log line quotes: enough to recognise a datagram or a name.
inline constexpr std::size_t kMaxQuotedBytes = 160;

// A copy of at most maxBytes of the text, every byte outside blank..'~' replaced by '?'; a text that
// was cut ends in "... (N bytes)" with its whole length.
std::string gf_quoted(std::string_view text, std::size_t maxBytes = kMaxQuotedBytes);

// The most bytes of a name from an outside file (an airport or livery name, a stand id, a line of a
// list) that a log line or the window shows: far more than any real name needs.
inline constexpr std::size_t kMaxShownBytes = 160;

// The most bytes of a path that a log line or the window shows: paths name folders after outside
// texts (a publisher's name); no system opens a path longer than this (Linux allows 4096 bytes).
inline constexpr std::size_t kMaxShownPathBytes = 4096;

// The text as a log line or the window shows a name from an outside file: at most maxBytes of it,
// cut before a UTF-8 character that would not fit whole, every control character replaced by '?'
// (so that no text can start a log line of its own); a text that was cut ends in "... (N bytes)".
// Other bytes stay, so that names in any language read as they are.
std::string gf_shownText(std::string_view text, std::size_t maxBytes = kMaxShownBytes);

// One kind of log line that outside input can repeat without bound.
class RepeatedLine {
 public:
  // kind: the words that name the line in its summary, e.g. "no QNH".
  explicit RepeatedLine(std::string kind);
  ~RepeatedLine();
  RepeatedLine(const RepeatedLine&) = delete;
  RepeatedLine& operator=(const RepeatedLine&) = delete;

  // Writes the line (marked: as a warning) when it is the first of its kind since the last summary;
  // otherwise only counts it.
  void write(std::string_view line, bool marked = false);
  // Writes "<n> more \"<kind>\" lines left out" when lines were counted since the last summary, and
  // lets the next line of this kind through again.
  void summarize();
  // Lines counted and not written since the last summary.
  std::uint64_t leftOut() const;
  // Forgets what was written and counted (a new run, tests).
  void reset();

  const std::string kind;

 private:
  mutable std::mutex m_mutex;  // guards the two fields below
  bool m_written = false;
  std::uint64_t m_leftOut = 0;
};

// Summaries of every RepeatedLine that counted lines since its last one (the per-minute step).
void gf_logRepeatSummaries();
// Resets every RepeatedLine.
void gf_resetRepeatedLines();

}  // namespace kvt
