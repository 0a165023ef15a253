// The don't-use titles of one livery scan.
#include "liveries/dont_use_titles.h"

#include <cstring>
#include <exception>
#include <set>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/log.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/text_files.h"

namespace kvt {

namespace {

// The titles to avoid sit in one set that both readers below fill and that scan workers query
// through gf_isDontUseTitle. It has no lock, so filling and clearing must not overlap with
// queries. A title found in both sources is stored once, yet each reader counts it in its own log
// total.
std::unordered_set<std::string> g_dontUseTitles;

}  // namespace

bool gf_addDontUseTitle(std::string title) { return g_dontUseTitles.insert(std::move(title)).second; }

bool gf_isDontUseTitle(std::string_view title) { return g_dontUseTitles.contains(std::string(title)); }

std::size_t gf_dontUseTitleCount() { return g_dontUseTitles.size(); }

void gf_clearDontUseTitles() { g_dontUseTitles.clear(); }

namespace {

// A one-field line of a user's file names a title to avoid only when it is longer than this.
constexpr std::size_t kMinDontUseTitleLength = 8;

std::string_view lf_pluralUnlessOne(std::size_t n) { return n == 1 ? "" : "s"; }

bool lf_isTxtFile(const std::filesystem::path& path) {
  return gf_equalsUpper(".TXT", path.extension().string());
}

}  // namespace

void gf_readAigDontUseTitles(const std::filesystem::path& path) {
  std::size_t added = 0;
  try {
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) {
      gf_logMarkedLine(fmt::format("{} could not be loaded", path.string()));
    } else {
      std::set<std::string> seen;
      // Without an AIG-regcodes root, pugixml gives a null node with no children, so the loop adds
      // nothing and raises no error.
      for (const pugi::xml_node livery : doc.child("AIG-regcodes").children("livery")) {
        const std::string title = livery.attribute("title").value();
        // A missing attribute reads as an empty string, so a livery without reg counts like one
        // with an empty reg. A livery that has a registration is left usable.
        if (title.empty() || std::strlen(livery.attribute("reg").value()) > 0) continue;
        if (!seen.insert(title).second) {
          gf_logMarkedLine(fmt::format("don't use title \"{}\" not unique in AIG-regcodes", title));
          continue;
        }
        gf_addDontUseTitle(title);
        ++added;
      }
    }
  } catch (const std::exception& e) {
    gf_logMarkedLine(fmt::format("Error in reading AIG-regcodes file, what: {}", e.what()));
  }
  gf_logLine(fmt::format("{} don't use title{} read", added, lf_pluralUnlessOne(added)));
}

void gf_readDontUseTitleFiles() {
  const std::filesystem::path folder = gf_programPath(g_inputFolder / "my_regcodes");
  std::size_t added = 0;
  std::error_code ec;
  // With the error code passed, a folder that cannot be opened gives an empty walk, and the
  // closing line reports 0 titles.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file() || !lf_isTxtFile(entry.path())) continue;
    const std::string file = entry.path().string();
    // Caught per file, so an exception in one file is logged and the walk goes on with the next.
    try {
      std::vector<std::string> lines;
      const int encoding = gf_detectEncoding(entry.path());
      if (encoding == kEncodingNotOpened || !gf_readTextLines(encoding, entry.path(), lines)) continue;
      // Repeats are looked for within one file only; the set starts empty for the next.
      std::set<std::string> titles;
      for (const std::string& line : lines) {
        if (line.empty()) continue;
        const std::vector<std::string> fields = gf_splitSemicolon(line);
        if (fields.size() == 1) {
          if (fields[0].size() <= kMinDontUseTitleLength) continue;
          if (titles.insert(fields[0]).second) {
            gf_addDontUseTitle(fields[0]);
            ++added;
          } else {
            gf_logMarkedLine(fmt::format("don't use title \"{}\" not unique in file {}", fields[0], file));
          }
        } else if (fields.size() >= 2 && !titles.insert(fields[0]).second) {
          // The first field of a longer line is remembered but not added as a title to avoid. If
          // "Some Title A;PH-ABC" comes first, a later line holding just "Some Title A" is
          // reported as a repeat and not added.
          gf_logMarkedLine(fmt::format("title \"{}\" not unique in file {}", fields[0], file));
        }
      }
    } catch (const std::exception& e) {
      gf_logMarkedLine(fmt::format("Error in reading regcode file {}, what: {}", file, e.what()));
    }
  }
  gf_logLine(fmt::format("{} don't use title{} read from files in {}", added, lf_pluralUnlessOne(added), folder.string()));
}

}  // namespace kvt
