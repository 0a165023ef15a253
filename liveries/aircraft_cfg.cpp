// The aircraft.cfg reader: key lines, livery headers, numbering and the ordinary worker.
#include "liveries/aircraft_cfg.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "core/log.h"
#include "core/log_repeats.h"
#include "core/text.h"
#include "core/text_files.h"
#include "liveries/livery_sections.h"
#include "liveries/livery_type.h"
#include "liveries/scan_reports.h"

namespace kvt {

namespace {

// Lines reserved per byte of file: a line of an aircraft.cfg is rarely shorter than this, and
// the vector grows on its own when it is.
constexpr std::uintmax_t kBytesPerLineEstimate = 24;
// Lines reserved for a file whose size is unknown or tiny.
constexpr std::size_t kMinReservedLines = 64;
// Lines reserved for one livery section; the vector is reused for every section of a file.
constexpr std::size_t kSectionLinesReserve = 48;
// Positions of a line at which a "[" starts another section in an ordinary file.
constexpr std::size_t kSectionBracketColumns = 6;

// A fixed set of characters, so the result does not depend on the locale. Line ends count as
// blanks.
bool lf_isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Only ASCII letters change; the bytes of multi-byte characters pass through untouched.
char lf_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char lf_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool lf_startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view word) {
  // The position is tested first, because the unsigned subtraction would wrap for one past the
  // end.
  if (at > text.size() || text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lf_lower(text[at + i]) != lf_lower(word[i])) return false;
  return true;
}

std::size_t lf_skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && lf_isBlank(text[at])) ++at;
  return at;
}

std::string lf_upperAscii(std::string text) {
  for (char& c : text) c = lf_upper(c);
  return text;
}

// The value between quotes of a key line, empty when the line is no such key line.
std::string lf_quotedValue(std::string_view line, std::string_view key) {
  const std::string_view raw = gf_keyValue(line, key);
  if (raw.empty()) return {};
  return gf_betweenQuotes(raw);
}

}  // namespace

// The result is a view into the line and must not outlive it. For the key "title", the line `
// Title = "A320" ` gives `"A320"` with its quotes still on. An empty result stands both for
// another key and for a key without a value.
std::string_view gf_keyValue(std::string_view line, std::string_view key) {
  std::size_t at = lf_skipBlanks(line, 0);
  if (!lf_startsWithIgnoringCase(line, at, key)) return {};
  at = lf_skipBlanks(line, at + key.size());
  // Requiring "=" right after the key and its blanks keeps a longer key that merely begins with
  // this one from matching.
  if (at >= line.size() || line[at] != '=') return {};
  at = lf_skipBlanks(line, at + 1);
  std::size_t end = line.size();
  while (end > at && lf_isBlank(line[end - 1])) --end;
  if (end == at) return {};
  // Line ends at the edges are trimmed by now, so one found here lies inside the value and the
  // whole line is refused.
  const std::string_view value = line.substr(at, end - at);
  // The value's characters are "any but a line terminator".
  if (value.find_first_of("\r\n") != std::string_view::npos) return {};
  return value;
}

// True means the line is a title line, even when nothing usable stands between the quotes; the
// title then keeps its earlier value.
bool gf_readTitle(std::string_view line, std::string& title) {
  const std::string_view raw = gf_keyValue(line, "title");
  if (raw.empty()) return false;
  std::string value = gf_betweenQuotes(raw);
  if (!value.empty()) title = std::move(value);
  return true;
}

// Unlike the title, an empty value counts as no texture line at all, and the caller's string stays
// as it was.
bool gf_readTexture(std::string_view line, std::string& texture) {
  std::string value = lf_quotedValue(line, "texture");
  if (value.empty()) return false;
  texture = std::move(value);
  return true;
}

std::string gf_readIcaoTypeDesignator(std::string_view line) {
  std::string value = lf_quotedValue(line, "icao_type_designator");
  // Cut to four characters before the upper-casing: "a20neo" becomes "A20N".
  if (value.size() > 4) value.resize(4);
  return lf_upperAscii(std::move(value));
}

bool gf_readIcaoAirline(std::string_view line, std::string& airline) {
  const std::string_view raw = gf_keyValue(line, "icao_airline");
  if (raw.empty()) return false;
  std::string value = gf_betweenQuotes(raw);
  // A key line without a usable airline still sets one: an empty value and "ZZZZ" both become
  // "ZZZ", while "dlh" becomes "DLH".
  airline = (value.empty() || value == "ZZZZ") ? std::string("ZZZ") : lf_upperAscii(std::move(value));
  return true;
}

bool gf_readAtcParkingTypes(std::string_view line, std::string& types) {
  std::string value = lf_quotedValue(line, "atc_parking_types");
  if (value.empty()) return false;
  types = std::move(value);
  return true;
}

bool gf_readAtcId(std::string_view line, std::string& atcId) {
  // A registration is at least five characters long; shorter values are no registration.
  constexpr std::size_t kMinAtcIdLength = 5;
  std::string value = lf_quotedValue(line, "atc_id");
  // The caller's value survives a refused one: "N12" changes nothing, "N1234" is taken.
  if (value.size() < kMinAtcIdLength) return false;
  atcId = std::move(value);
  return true;
}

// A plain text search: the key may stand anywhere in the line, but only in lower case and with "="
// directly behind it, where gf_readAtcId allows blanks and either case.
bool gf_containsAtcIdKey(std::string_view line) { return line.find("atc_id=") != std::string_view::npos; }

bool gf_containsParkingTypesKey(std::string_view line) {
  return line.find("atc_parking_types") != std::string_view::npos;
}

// Has three results: the digits of a proper header, the malformed marker for a line that holds a
// header start but no proper header, and an empty string for other lines. Callers take any
// non-empty result as the start of a section.
std::string gf_readFltsimNumber(std::string_view line) {
  // A header commented out from the first column counts neither as a section nor as malformed.
  if (line.size() > 1 && line.starts_with("//")) return {};
  std::size_t at = lf_skipBlanks(line, 0);
  if (lf_startsWithIgnoringCase(line, at, "[fltsim.")) {
    // Eight is the length of "[fltsim.", so this is the first place a digit can stand.
    const std::size_t digits = at + 8;
    std::size_t end = digits;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
    // Only blanks may follow the bracket: "[FLTSIM.12] " gives "12", while "[fltsim.]" and
    // "[fltsim.3] x" fall through to the malformed marker.
    if (end > digits && end < line.size() && line[end] == ']' && lf_skipBlanks(line, end + 1) == line.size())
      return std::string(line.substr(digits, end - digits));
  }
  if (line.find("[fltsim.") != std::string_view::npos || line.find("[FLTSIM.") != std::string_view::npos)
    return std::to_string(kMalformedFltsimNumber);
  return {};
}

// False tells the caller to skip the file. Problems with the numbering go to the invalid-file
// report, each with the path.
bool gf_checkFltsimNumbers(const std::vector<std::string>& lines, const std::string& path) {
  std::vector<std::int32_t> numbers;
  for (const std::string& line : lines) {
    const std::string digits = gf_readFltsimNumber(line);
    if (digits.empty()) continue;
    std::int32_t n = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Digits too long for 32 bits, such as 99999999999, end the check here at once.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) {
      gf_logMarkedLine(fmt::format("fltsim num {} incorrect", gf_shownText(line)));
      return false;
    }
    numbers.push_back(n);
  }
  if (numbers.empty()) {
    // A file without sections is reported but passes, as there is no numbering to fault.
    gf_addReportLine(ScanReport::EmptyCfgFiles, path);
    return true;
  }
  // Sorting makes the order of the sections in the file irrelevant; only the set of numbers has to
  // run from 0 without gaps or repeats.
  std::sort(numbers.begin(), numbers.end());
  std::int32_t expected = 0;
  bool ok = true;
  // The expected number moves only on a match. With 0, 1, 3, 4 it stays at 2, so both 3 and 4 are
  // reported; with 0, 1, 1, 2 only the second 1 is.
  for (const std::int32_t n : numbers) {
    if (n == expected) {
      ++expected;
      continue;
    }
    const std::string text = n == kMalformedFltsimNumber
                                 ? std::string("a [fltsim.] section without a number")
                                 : fmt::format("non-consecutive [fltsim.x] numbers at .x={}", n);
    gf_addInvalidAircraftCfg(path + " contains " + text);
    ok = false;
  }
  return ok;
}

bool gf_endsSection(std::string_view line, bool anywhere) {
  const std::size_t bracket = line.find('[');
  // Only the first bracket counts. Unless brackets are accepted anywhere, it must stand at index 0
  // to 5, so one further into a value does not cut the section off.
  return bracket != std::string_view::npos && (anywhere || bracket < kSectionBracketColumns);
}

// Lines are moved out of the vector into the section, so the caller must not rely on their text
// afterwards. The handler gets the shared section vector, may change it, and must not keep a
// reference to it.
void gf_forEachFltsimSection(std::vector<std::string>& lines, bool anywhere,
                             const std::function<void(std::vector<std::string>&)>& handle) {
  std::vector<std::string> section;
  section.reserve(kSectionLinesReserve);
  bool inSection = false;
  auto process = [&] {
    handle(section);
    section.clear();
  };
  for (std::string& line : lines) {
    // Tested before the general bracket rule, which a fltsim header would meet as well and which
    // would end the section without starting the next.
    if (!gf_readFltsimNumber(line).empty()) {
      inSection = true;
      if (!section.empty()) process();
      section.push_back(std::move(line));
    } else if (gf_endsSection(line, anywhere)) {
      // Lines after another kind of header are passed over until the next fltsim header.
      if (inSection) process();
      inSection = false;
    } else if (inSection) {
      section.push_back(std::move(line));
    }
  }
  // The last section has no header behind it to close it.
  if (inSection) process();
}

bool gf_readCfgLines(const std::filesystem::path& path, std::vector<std::string>& lines) {
  const int encoding = gf_detectEncoding(path);
  if (encoding == kEncodingNotOpened) return false;  // logged by the detection
  std::error_code ec;
  // The error-code form does not throw; a failed size query only costs the estimate. A file of
  // 24000 bytes reserves 1000 + 64 lines.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  lines.reserve(ec ? kMinReservedLines : static_cast<std::size_t>(size / kBytesPerLineEstimate) + kMinReservedLines);
  if (!gf_readTextLines(encoding, path, lines)) {
    gf_logMarkedLine(fmt::format("{} could not be read, skipped", gf_pathText(path)));
    return false;
  }
  return true;
}

// A file that cannot be read, fails the numbering check or yields no model gives an empty list.
std::list<LiveryData> gf_searchLiveriesInFile(std::int32_t priority, const std::filesystem::path& path) {
  std::list<LiveryData> result;
  const std::string pathText = gf_pathText(path);
  try {
    const std::string folder = gf_pathText(path.parent_path());
    std::vector<std::string> lines;
    if (!gf_readCfgLines(path, lines)) return result;
    if (!gf_checkFltsimNumbers(lines, pathText)) return result;
    // Read while the lines are still whole, since the section pass below moves them out.
    const std::string type = gf_aircraftModel(pathText, lines);
    if (type.empty()) return result;
    gf_forEachFltsimSection(lines, false, [&](std::vector<std::string>& section) {
      std::list<LiveryData> records = gf_processFltsimSection(priority, section, type, pathText, folder);
      // The merge relinks list nodes without copying records and needs both lists already sorted
      // by the record's own order.
      result.merge(records);
    });
  } catch (const std::exception& e) {
    gf_logLine(fmt::format("exception in lf_searchLiveriesinFile {}: {}", pathText, gf_shownText(e.what())));
    // Passed on after the path is logged, so the caller learns of the failure and gets no partial
    // list.
    throw;
  }
  return result;
}

}  // namespace kvt
