/*
 * Enters registrations with their livery titles into g_regcodeMap and collects the titles that
 * must not be used. Codes come from the liveries' own records, from a downloaded XML file and from
 * the user's text files; a code in a record yields to an entry already there, while downloaded and
 * user codes overwrite it. The XML file and the text files are each read by two separate passes,
 * one for registrations and one for don't-use titles, and each pass skips what belongs to the
 * other. Registrations count only for titles lf_findLiveryTitle knows, so the title index must be
 * filled before they are read.
 */
#include "liveries/livery_regcodes.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <exception>
#include <system_error>

#include "core/folders.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/text.h"
#include "core/text_files.h"
#include "liveries/livery_indexes.h"
#include "liveries/scan_reports.h"
#include "refdata/scramble.h"
#include "refdata/updates.h"

namespace kvt {

// Report of one lf_processRegcodes run: cleared at its start, added to by the readers it calls,
// and written to g_offlineRegcodesFile at its end.
std::vector<std::string> g_offlineRegcodeLines;

namespace {

// Empty until gf_setAigRegcodesFetch is called; until then gf_fetchAigRegcodes returns false and
// both passes go on with the user's files alone.
AigRegcodesFetch g_aigFetch;

// The downloaded data can repeat a title without bound: this many repeats are named in the log, the
// rest only counted.
constexpr int kMaxRepeatWarnings = 20;

const char* lf_pluralS(int n) { return n == 1 ? "" : "s"; }

// Pads to fixed columns so that report lines align: "DLH" and "A20" give "DLH A20 " with a
// trailing blank.
std::string lf_airlineType(const LiveryData& livery) { return fmt::format("{:3} {:4}", livery.airline, livery.type); }

// The replaced and special parts of a summary line.
std::string lf_counterParts(const RegcodeCounters& counters) {
  // Each part begins with its own comma so that the result can be appended to a finished sentence;
  // a zero count adds nothing. With replaced 2 and special 1 it is ", 2 regcodes replaced, 1
  // regcode defined as special".
  std::string text;
  if (counters.replaced > 0)
    text += fmt::format(", {} regcode{} replaced", counters.replaced, counters.replaced > 1 ? "s" : "");
  if (counters.special > 0)
    text += fmt::format(", {} regcode{} defined as special", counters.special, counters.special > 1 ? "s" : "");
  return text;
}

// Removes the unpacked download when its reading ends, on every path; a failed removal is logged.
class TempFileRemoval {
 public:
  explicit TempFileRemoval(std::filesystem::path path) : m_path(std::move(path)) {}
  ~TempFileRemoval() {
    // With an error_code the removal does not throw, which matters inside a destructor; a file
    // that is already gone is not an error.
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
    if (ec) gf_logMarkedLine(fmt::format("could not remove {}: {}", m_path.string(), ec.message()));
  }
  // Not copyable, so that one object alone is responsible for deleting the file.
  TempFileRemoval(const TempFileRemoval&) = delete;
  TempFileRemoval& operator=(const TempFileRemoval&) = delete;

 private:
  std::filesystem::path m_path;
};

// Loads an AIG registration file; false, with a log line that tells why, when it cannot be loaded.
// A file too large to be the registration data is refused before it is parsed.
bool lf_loadAigFile(pugi::xml_document& doc, const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // When the size cannot be read the limit is passed over, and load_file below reports what is
  // wrong with the file.
  if (!ec && size > kMaxRegcodesBytes) {
    gf_logMarkedLine(fmt::format("AIG-regcodes file {} holds {} bytes, more than {}: not read", path.string(), size,
                                 kMaxRegcodesBytes));
    return false;
  }
  const pugi::xml_parse_result result = doc.load_file(path.c_str());
  if (!result)
    gf_logMarkedLine(fmt::format("AIG-regcodes file {} not loaded: {} at offset {}", path.string(),
                                 result.description(), result.offset));
  return static_cast<bool>(result);
}

// Writes report lines into a file below the program folder with the scan reports' writer; a failure
// is logged, never reported as done.
bool lf_writeReport(const std::vector<std::string>& lines, const std::filesystem::path& file) {
  std::error_code ec;
  // The error is not looked at here: the result of the writer decides whether the report counts as
  // written.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (gf_writeListLines(lines, file)) return true;
  gf_logMarkedLine(fmt::format("could not write {}", file.string()));
  return false;
}

char lf_asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool lf_isTxtExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), lf_asciiUpper);
  return ext == ".TXT";
}

// Enters code -> title; counts it as added or replaced. Returns the title entered before when the
// entry was replaced, an empty view otherwise.
std::string_view lf_enterCode(const std::string& code, std::string_view title, RegcodeCounters& counters) {
  // try_emplace leaves an existing entry alone, which separates three cases. A new code counts as
  // added; the same code with the same title changes no counter; with another title the later one
  // wins and counts as replaced. Entering a code for A, then B, then B again gives added 1,
  // replaced 1, and only the second call returns a title (A).
  const auto [it, inserted] = g_regcodeMap.try_emplace(code, title);
  if (inserted) {
    ++counters.added;
    return {};
  }
  if (it->second == title) return {};
  const std::string_view before = it->second;
  it->second = title;
  ++counters.replaced;
  return before;
}

}  // namespace

void gf_setAigRegcodesFetch(AigRegcodesFetch fetch) { g_aigFetch = std::move(fetch); }

bool gf_fetchAigRegcodes(const std::filesystem::path& target) { return g_aigFetch && g_aigFetch(target); }

// Enters the regcodes the livery records carry themselves. The first record in list order keeps a
// code; a later one with another title loses its regcode but stays in the list as a livery without
// registration. As operator< compares regcode, clearing it can change where the record belongs in
// a sorted list.
void lf_checkInlineRegcodes(std::list<LiveryData>& liveries) {
  std::vector<std::string> clashes;
  for (LiveryData& livery : liveries) {
    if (livery.regcode.empty()) continue;
    const std::string_view title = lf_findLiveryTitle(livery.title);
    if (title.empty()) {
      gf_logMarkedLine(fmt::format("sys error: livery \"{}\" for a [{}] with regcode {} not available",
                                   gf_shownText(livery.title), gf_shownText(lf_airlineType(livery)),
                                   gf_shownText(livery.regcode)));
      continue;
    }
    // The title entered is the one the lookup returned, not the record's own text.
    const auto [it, inserted] = g_regcodeMap.try_emplace(livery.regcode, title);
    if (inserted || it->second == title) continue;
    clashes.push_back(fmt::format("[{}] {} \"{}\" => in use by \"{}\"", lf_airlineType(livery), livery.regcode,
                                  livery.title, it->second));
    livery.regcode.clear();
  }
  if (clashes.empty()) return;
  const std::filesystem::path file = gf_programPath(g_inlineRegcodesFile);
  if (lf_writeReport(clashes, file))
    gf_logMarkedLine(fmt::format("{} in-line regcode clashes, see \"{}\"", clashes.size(), file.string()));
}

// The download is read before the user's files because lf_enterCode lets the later entry win: this
// order is what lets a user's line override downloaded data. A failed download does not keep the
// user's files from being read.
void lf_processRegcodes() {
  g_offlineRegcodeLines.clear();
  const std::filesystem::path temp = gf_programPath(g_aigTempFile);
  if (gf_fetchAigRegcodes(temp)) {
    // Lives to the end of this block, so the file is deleted after the reader has returned, or
    // when an exception leaves it.
    const TempFileRemoval removal(temp);
    lf_readAigRegcodes(temp);
  } else {
    gf_logMarkedLine("reading AIG-regcodes failed?");
  }
  if (gf_countFiles(gf_programPath(g_myRegcodesFolder)) > 0) lf_readOfflineRegcodeFiles();

  const std::filesystem::path report = gf_programPath(g_offlineRegcodesFile);
  std::error_code ec;
  // The old report goes first, so that a run without lines does not leave the results of an
  // earlier one behind.
  std::filesystem::remove(report, ec);
  if (ec) gf_logMarkedLine(fmt::format("could not remove {}: {}", report.string(), ec.message()));
  if (g_offlineRegcodeLines.empty()) return;
  if (!lf_writeReport(g_offlineRegcodeLines, report)) return;
  gf_logLine(fmt::format("Offline regcode files processed, results can be found in \"{}\"", report.string()));
  if (!g_specialLiveries.empty()) gf_logLine(fmt::format("{} special liveries", g_specialLiveries.size()));
}

// Whatever the outcome, one line is added to the report: the counts, the failed load or the
// exception. Codes entered before an exception stay in the map. A document without the expected
// root has no livery nodes to visit and ends as "0 new regcodes added".
void lf_readAigRegcodes(const std::filesystem::path& path) {
  pugi::xml_document doc;
  if (!lf_loadAigFile(doc, path)) {
    g_offlineRegcodeLines.push_back(fmt::format("{} Failed to load AIG-regcodes file", g_logMarker));
    return;
  }
  try {
    RegcodeCounters counters;
    for (const pugi::xml_node livery : doc.child("AIG-regcodes").children("livery")) {
      // A missing attribute reads as an empty string, or as false for "special" below, so
      // incomplete entries need no check of their own.
      const std::string_view title = lf_findLiveryTitle(livery.attribute("title").as_string());
      if (title.empty()) continue;  // the liveries of packages that are not installed
      const std::vector<std::string> codes = gf_splitCsv(livery.attribute("reg").as_string());
      if (codes.empty()) continue;
      const bool special = livery.attribute("special").as_bool();
      for (const std::string& code : codes) addRegcode(code, title, special, counters);
    }
    g_offlineRegcodeLines.push_back(fmt::format("{} new regcode{} added from on-line AIG-regcodes data", counters.added,
                                                lf_pluralS(counters.added)) +
                                    lf_counterParts(counters));
  } catch (const std::exception& e) {
    g_offlineRegcodeLines.push_back(
        fmt::format("{} Error in reading AIG-regcodes file, what: {}", g_logMarker, e.what()));
  }
}

// The length limit applies to the code as it stands in the file, before gf_decryptRegCode. A code
// outside it is dropped without a report line, unlike in addOfflineRegcode. The special counter
// counts codes, not titles: a special livery with three codes adds 3.
void addRegcode(const std::string& code, std::string_view title, bool special, RegcodeCounters& counters) {
  if (code.empty() || code.size() > kMaxRegcodeLength) return;
  lf_enterCode(gf_decryptRegCode(code), title, counters);
  if (special) {
    gf_addSpecialLivery(title);
    ++counters.special;
  }
}

// The files come in the order of the directory iterator, which is unspecified. When two files give
// the same code different titles, the file listed later wins.
std::vector<std::filesystem::path> gf_userRegcodeFiles() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path folder = gf_programPath(g_myRegcodesFolder);
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // A failed increment ends the loop with ec set, and the files found so far are still returned.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // Kept apart from ec so that one entry whose kind cannot be read is left out without ending
    // the listing.
    std::error_code typeError;
    if (it->is_regular_file(typeError) && lf_isTxtExtension(it->path())) files.push_back(it->path());
  }
  if (ec && ec != std::errc::no_such_file_or_directory)
    gf_logMarkedLine(fmt::format("cannot list {}: {}", folder.string(), ec.message()));
  return files;
}

// A file that cannot be opened gives the same empty list as an empty file; callers cannot tell
// them apart.
std::vector<std::string> gf_readUserRegcodeFile(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  const int encoding = gf_detectEncoding(file);
  if (encoding == kEncodingNotOpened) return lines;
  // A conversion failure is reported by the reader; the lines before it are still used.
  (void)gf_readTextLines(encoding, file, lines);
  return lines;
}

void lf_readOfflineRegcodeFiles() {
  g_offlineRegcodeLines.push_back("Processing files in " + gf_programPath(g_myRegcodesFolder).string());
  for (const std::filesystem::path& file : gf_userRegcodeFiles()) {
    // Caught per file, so a file that fails does not stop the next ones; what it entered before
    // failing stays. The counters also start anew for each file.
    try {
      const std::vector<std::string> lines = gf_readUserRegcodeFile(file);
      if (lines.empty()) continue;
      RegcodeCounters counters;
      for (const std::string& line : lines) processRegcodeLine(line, file, counters);
      g_offlineRegcodeLines.push_back(
          fmt::format("{}: {} new regcode{} added", file.string(), counters.added, lf_pluralS(counters.added)) +
          lf_counterParts(counters));
    } catch (const std::exception& e) {
      g_offlineRegcodeLines.push_back(
          fmt::format("{} Error in reading regcode file {}, what: {}", g_logMarker, file.string(), e.what()));
    }
  }
}

// Accepts "title;codes" and "title;codes;#", where the codes are separated by commas and "#" marks
// the livery as special. Four or more fields are reported as a wrong format; a line with the title
// alone is left to processDontUseLine, which reads the same files.
void processRegcodeLine(const std::string& line, const std::filesystem::path& file, RegcodeCounters& counters) {
  if (line.empty()) return;
  const std::vector<std::string> fields = gf_splitSemicolon(line);
  if (fields.size() >= 4) {
    g_offlineRegcodeLines.push_back(
        fmt::format("{}{} wrong format: {}", g_logMarker, file.string(), gf_shownText(line)));
    gf_logMarkedLine(fmt::format("{} wrong format: {}", file.string(), gf_shownText(line)));
    return;
  }
  if (fields.size() < 2) return;                       // a don't-use title or nothing
  if (fields.size() == 3 && fields[2] != "#") return;  // not a line of this reader
  const std::string_view title = lf_findLiveryTitle(fields[0]);
  if (title.empty()) {
    g_offlineRegcodeLines.push_back(
        fmt::format("   title \"{}\" is not installed, its regcodes are skipped", fields[0]));
    return;
  }
  const std::vector<std::string> codes = gf_splitCsv(fields[1]);
  if (codes.empty()) return;
  // Taken from the number of codes on the line, before their lengths are checked, so a second code
  // that is rejected still keeps the line from counting as single.
  const bool singleCode = codes.size() == 1;
  const bool special = fields.size() == 3;
  for (const std::string& code : codes) addOfflineRegcode(code, title, special, singleCode, counters, file);
}

// User codes are entered as written, without the decryption of addRegcode, and both wrong lengths
// and replaced titles are reported.
void addOfflineRegcode(const std::string& code, std::string_view title, bool special, bool singleCode,
                       RegcodeCounters& counters, const std::filesystem::path& file) {
  if (code.empty() || code.size() > kMaxRegcodeLength) {
    g_offlineRegcodeLines.push_back(
        fmt::format("{}wrong regcode length \"{}\" in {}", g_logMarker, code, file.string()));
    return;
  }
  if (const std::string_view before = lf_enterCode(code, title, counters); !before.empty())
    g_offlineRegcodeLines.push_back(
        fmt::format("   regcode {} for \"{}\", instead of the same for \"{}\"", code, title, before));
  // A livery given for just one registration is treated as special even without "#", which keeps
  // the matcher from picking it for other aircraft. "T;DABCD" gives added 1 and special 1;
  // "T;DABCD,DABCE" gives added 2 and special 0.
  if (singleCode || special) {
    gf_addSpecialLivery(title);
    ++counters.special;
  }
}

// Fetches its own copy of the download to the same temporary path lf_processRegcodes uses and
// deletes it afterwards, so the two must not run at the same time.
void gf_readDontUseTitles() {
  const std::filesystem::path temp = gf_programPath(g_aigTempFile);
  if (gf_fetchAigRegcodes(temp)) {
    const TempFileRemoval removal(temp);
    lf_readAigDontUseTitles(temp);
  } else {
    gf_logMarkedLine("reading AIG-regcodes failed?");
  }
  if (gf_countFiles(gf_programPath(g_myRegcodesFolder)) > 0) lf_readDontUseTitleFiles();
}

void lf_readAigDontUseTitles(const std::filesystem::path& path) {
  int count = 0;
  pugi::xml_document doc;
  if (lf_loadAigFile(doc, path)) {
    try {
      std::unordered_set<std::string> seen;
      int repeats = 0;
      for (const pugi::xml_node livery : doc.child("AIG-regcodes").children("livery")) {
        std::string title = livery.attribute("title").as_string();
        // A title without registrations is how the data marks a don't-use title; entries with
        // codes belong to lf_readAigRegcodes.
        if (title.empty() || *livery.attribute("reg").as_string() != '\0') continue;
        // The set takes a copy, which leaves the title free to be moved on the next line.
        if (seen.insert(title).second) {
          gf_addDontUseTitle(std::move(title));
          ++count;
        } else if (++repeats <= kMaxRepeatWarnings) {
          gf_logMarkedLine(fmt::format("don't use title \"{}\" not unique in AIG-regcodes", gf_quoted(title)));
        }
      }
      // With 25 repeats, 20 are named above and this line reports "5 more".
      if (repeats > kMaxRepeatWarnings)
        gf_logMarkedLine(
            fmt::format("{} more don't use titles not unique in AIG-regcodes", repeats - kMaxRepeatWarnings));
    } catch (const std::exception& e) {
      gf_logMarkedLine(fmt::format("Error in reading AIG-regcodes file, what: {}", gf_shownText(e.what())));
    }
  }
  gf_logLine(fmt::format("{} don't use title{} read", count, lf_pluralS(count)));
}

void lf_readDontUseTitleFiles() {
  int count = 0;
  for (const std::filesystem::path& file : gf_userRegcodeFiles()) {
    try {
      // Repeats are looked for within one file only: a title standing alone in two files is passed
      // on and counted twice.
      std::unordered_set<std::string> fileTitles;
      for (const std::string& line : gf_readUserRegcodeFile(file)) processDontUseLine(line, file, fileTitles, count);
    } catch (const std::exception& e) {
      gf_logMarkedLine(
          fmt::format("Error in reading regcode file {}, what: {}", file.string(), gf_shownText(e.what())));
    }
  }
  gf_logLine(fmt::format("{} don't use title{} read from files in {}", count, lf_pluralS(count),
                         gf_programPath(g_myRegcodesFolder).string()));
}

// The first line that names a title decides. If it stood earlier with codes, a later line with the
// title alone is logged as a repeat and does not make it a don't-use title; the other way round it
// stays one and the line with codes is logged.
void processDontUseLine(const std::string& line, const std::filesystem::path& file,
                        std::unordered_set<std::string>& fileTitles, int& count) {
  if (line.empty()) return;
  const std::vector<std::string> fields = gf_splitSemicolon(line);
  if (fields.size() == 1) {
    // Tested before the set is touched, so short lines are neither entered nor reported as
    // repeats.
    if (fields[0].size() <= kMaxIgnoredTitleLength) return;
    if (fileTitles.insert(fields[0]).second) {
      gf_addDontUseTitle(fields[0]);
      ++count;
    } else {
      gf_logMarkedLine(
          fmt::format("don't use title \"{}\" not unique in file {}", gf_shownText(fields[0]), file.string()));
    }
    return;
  }
  if (fields.size() >= 2 && !fileTitles.insert(fields[0]).second)
    gf_logMarkedLine(fmt::format("title \"{}\" not unique in file {}", gf_shownText(fields[0]), file.string()));
}

}  // namespace kvt
