// The IVAO worker.
#include "liveries/ivao_packages.h"

#include <array>
#include <exception>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "core/log.h"
#include "core/log_repeats.h"
#include "core/text.h"
#include "core/text_files.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/livery_indexes.h"
#include "liveries/livery_sections.h"
#include "liveries/livery_type.h"
#include "liveries/scan_reports.h"
#include "platform/system/winsys.h"
#include "refdata/lookups.h"

namespace kvt {

namespace {

// Length of the type at the start of a model folder name after "IVAO_".
constexpr std::size_t kIvaoTypeLength = 4;
// Exactly 12 characters still pass; 13 make the section lose its atc_id. The log text in
// lf_checkIvaoAtcIdCodes spells the number out, so change both together.
constexpr std::size_t kMaxRegcodeLength = 12;

// Model folders whose titles carry the type followed by "W".
constexpr std::array<std::string_view, 5> kWModels = {"IVAO_B738WLfa", "IVAO_B739WLfa", "IVAO_A320wCFM",
                                                      "IVAO_A320wIAE", "IVAO_A319fIAEw"};

// Only ASCII letters change, whatever the locale; bytes of other characters are compared as they
// are.
char lf_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool lf_equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lf_lower(a[i]) != lf_lower(b[i])) return false;
  return true;
}

bool lf_isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool lf_isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string lf_lowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lf_lower(c);
  return out;
}

// The sub-folder names of the file's folder, lower-cased, read once per file when a texture
// folder is not found in its exact spelling.
class TextureFolders {
 public:
  explicit TextureFolders(std::filesystem::path folder) : m_folder(std::move(folder)) {}
  // A name the system cannot look up (too long, say) is a folder that is not there.
  bool exists(const std::string& name) {
    std::error_code ec;
    if (std::filesystem::is_directory(m_folder / name, ec)) return true;
    // An engaged but empty set means the folder was read and held nothing, so the folder is listed
    // at most once. Names that could not be listed then stay missing for the rest of the file.
    if (!m_names) {
      m_names.emplace();
      for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, which ends the loop: an entry whose kind cannot be determined is
        // skipped and the listing goes on.
        std::error_code typeError;
        if (it->is_directory(typeError)) m_names->insert(lf_lowerText(it->path().filename().string()));
      }
    }
    return m_names->contains(lf_lowerText(name));
  }

 private:
  std::filesystem::path m_folder;
  std::optional<std::unordered_set<std::string>> m_names;
};

// What has been read of one section so far. An empty field means "not found yet", which is how the
// line loop tells a first key from a repeated one.
struct IvaoSection {
  std::string title;
  std::string registration;
  std::string parkingTypes;
  std::string texture;
};

// Leaves a registration only when atc_id holds exactly one acceptable code. One rejected code
// discards the whole list, and a list of two good codes such as "PH-BXA,PH-BXB" ends up empty as
// well.
void lf_checkIvaoAtcIdCodes(IvaoSection& s) {
  const std::vector<std::string> parts = gf_splitCsv(s.registration);
  for (const std::string& part : parts) {
    if (part.empty()) {
      gf_logLine(fmt::format(" empty regcode in: {}", gf_shownText(s.registration)));
    } else if (part.size() > kMaxRegcodeLength) {
      gf_logLine(
          fmt::format("regcode: {}, has more than 12 chars in title: {}", gf_shownText(part), gf_shownText(s.title)));
    } else if (part.find('*') != std::string::npos) {
      gf_logMarkedLine(fmt::format("{} {} wild cards no longer supported, atc_id skipped ", gf_shownText(s.title),
                                   gf_shownText(part)));
    } else if (part != "G-BAFM") {
      continue;
    }
    // The section itself stays valid without its atc_id. As the field is empty again, a later
    // atc_id line is read as if it were the first.
    s.registration.clear();
    return;
  }
  s.registration = parts.size() == 1 ? parts.front() : std::string();
}

// Turns one section into a record, or returns one with an empty airline, which the caller drops.
// The lines are read first; then texture folder, title and airline are checked in that order, so a
// section with several defects is reported for the first one only.
LiveryData lf_processIvaoSection(std::int32_t priority, std::vector<std::string>& lines, const std::string& type,
                                 const std::string& path, const std::string& folder, TextureFolders& textures) {
  bool wModel = false;
  // Searched in the whole folder text and in exact case, although gf_ivaoModelFromPath accepts the
  // folder name in any case.
  for (std::string_view name : kWModels) wModel = wModel || folder.find(name) != std::string::npos;
  gf_dropTrailingCommentLines(lines);
  // Must precede the use of lines.front(), which needs at least one line.
  if (lines.empty()) return {};
  const std::string& header = lines.front();
  IvaoSection s;
  for (const std::string& line : lines) {
    if (!s.title.empty() && gf_readTitle(line, s.title)) {
      gf_addIncompleteFltsim(folder + " " + header + " has more than one title key");
      return {};
    }
    if (s.title.empty() && gf_readTitle(line, s.title)) {
      std::string trimmed = gf_trim(s.title);
      if (trimmed.size() < s.title.size()) {
        gf_logLine(
            fmt::format("removed spaces around title \"{}\" --> \"{}\"", gf_shownText(s.title), gf_shownText(trimmed)));
        s.title = std::move(trimmed);
      }
      continue;
    }
    if (s.parkingTypes.empty() && gf_readAtcParkingTypes(line, s.parkingTypes)) {
      gf_normalizeCommaList(s.parkingTypes);
      continue;
    }
    if (!s.parkingTypes.empty() && gf_containsParkingTypesKey(line)) {
      gf_addIncompleteFltsim(folder + " " + header + " has more than one atc_parking_types key");
      return {};
    }
    if (s.registration.empty() && gf_readAtcId(line, s.registration)) {
      lf_checkIvaoAtcIdCodes(s);
      continue;
    }
    // Reached only while a registration is held. The test looks for the key text anywhere in the
    // line, so it also catches lines that gf_readAtcId would not take a value from.
    if (!s.registration.empty() && gf_containsAtcIdKey(line)) {
      gf_addIncompleteFltsim(fmt::format("{}, {}, has more than one atc_id key", folder, header));
      return {};
    }
    // The first texture value wins; further texture lines are ignored without a report.
    if (s.texture.empty()) gf_readTexture(line, s.texture);
  }
  // The simulator names the folder of an empty texture "texture" (a trailing dot does not count)
  // and finds it in any letter case.
  std::string textureName = "texture." + s.texture;
  while (textureName.ends_with('.')) textureName.pop_back();
  if (!textures.exists(textureName)) {
    gf_addIncompleteFltsim(gf_pathText(win32::gf_textPath(folder) / ("texture." + s.texture)) + " " + header +
                           " does not exist");
    return {};
  }
  if (s.title.empty()) {
    gf_addIncompleteFltsim(folder + " " + header + " misses title");
    return {};
  }
  // Dropped without a report, and before the airline check, so a listed title causes no airline
  // message either.
  if (gf_isDontUseTitle(s.title)) return {};
  std::string airline = gf_ivaoAirlineOfTitle(s.title, type, wModel);
  if (airline.empty()) {
    gf_addIncompleteFltsim(folder + " " + header + " misses airlinecode in title");
    return {};
  }
  if (!gf_isIcaoAirline(airline)) {
    gf_addInvalidAirlineCode(airline, path, header);
    return {};
  }
  if (airline == "ZZZ") s.registration.clear();
  LiveryData record = gf_makeLivery(priority, airline, type, false, s.title, s.registration, true);
  if (record.title.empty()) gf_addIncompleteFltsim(folder + " " + header + " title already exists: " + s.title);
  return record;
}

}  // namespace

// A looser test than the path check in gf_ivaoModelFromPath: a file that merely has one of these
// names somewhere in its path comes here and is then reported there as an invalid model.
bool gf_isIvaoPath(std::string_view path) {
  return path.find("ivao_x-csl") != std::string_view::npos || path.find("IVAO_MTL") != std::string_view::npos;
}

std::string gf_ivaoModelFromPath(const std::string& path) {
  // From the end: aircraft.cfg, IVAO_<model>, Airplanes, SimObjects, the library folder, and at
  // least one character before the library folder's separator.
  constexpr char kSep = std::filesystem::path::preferred_separator;
  // Filled from the end: file, model folder, "Airplanes", "SimObjects", library. For
  // D:\Sim\IVAO_MTL\SimObjects\Airplanes\IVAO_B738WLfa\aircraft.cfg, rest ends as "D:\Sim", the
  // model is "B738WLfa" and the type "B738".
  std::array<std::string_view, 5> parts;
  std::string_view rest = path;
  bool shaped = true;
  for (std::size_t i = 0; i < parts.size() && shaped; ++i) {
    const std::size_t sep = rest.rfind(kSep);
    if (sep == std::string_view::npos) {
      shaped = false;
      break;
    }
    parts[i] = rest.substr(sep + 1);
    rest = rest.substr(0, sep);
  }
  shaped = shaped && !rest.empty() && rest.find_first_of("\r\n") == std::string_view::npos;
  std::string_view model;
  if (shaped) {
    const std::string_view file = parts[0];
    // "aircraft.cfg" as the pattern reads it: any one character (but a line end) in place of the dot.
    constexpr std::string_view kStem = "aircraft", kExtension = "cfg", kModelPrefix = "IVAO_";
    // The length comes first because the following tests index into the name: 8 + 1 + 3 = 12
    // characters. Likewise the model folder must be longer than its prefix, so the model is never
    // empty.
    shaped = file.size() == kStem.size() + 1 + kExtension.size() &&
             lf_equalsIgnoringCase(file.substr(0, kStem.size()), kStem) && file[kStem.size()] != '\n' &&
             file[kStem.size()] != '\r' && lf_equalsIgnoringCase(file.substr(kStem.size() + 1), kExtension) &&
             lf_equalsIgnoringCase(parts[2], "Airplanes") && lf_equalsIgnoringCase(parts[3], "SimObjects") &&
             (lf_equalsIgnoringCase(parts[4], "IVAO_MTL") || lf_equalsIgnoringCase(parts[4], "ivao_x-csl")) &&
             parts[1].size() > kModelPrefix.size() &&
             lf_equalsIgnoringCase(parts[1].substr(0, kModelPrefix.size()), kModelPrefix);
    if (shaped) {
      model = parts[1].substr(kModelPrefix.size());
      // One character outside letters, digits and underscore rejects the path, even beyond the
      // four that are kept: "B738-WL" fails.
      for (char c : model) shaped = shaped && lf_isWordChar(c);
    }
  }
  if (!shaped) {
    gf_addInvalidModelCode("  ", path);
    return {};
  }
  // A model shorter than four characters is passed on whole, since substr stops at the end.
  return gf_validateType(std::string(model.substr(0, kIvaoTypeLength)), path);
}

// With type "B738" and wModel set, "B738W KLM Royal" skips five characters and the blank and gives
// "KLM". Without wModel the same title gives nothing, because "W K" contains a blank. Blanks are
// optional, so "B738KLM" also gives "KLM".
std::string gf_ivaoAirlineOfTitle(std::string_view title, std::string_view type, bool wModel) {
  if (title.size() < type.size() || !lf_equalsIgnoringCase(title.substr(0, type.size()), type)) return {};
  std::size_t at = type.size();
  if (wModel) {
    if (at >= title.size() || lf_lower(title[at]) != 'w') return {};
    ++at;
  }
  while (at < title.size() && lf_isBlank(title[at])) ++at;
  // The position never passes the end of the title, so the subtraction cannot wrap.
  if (title.size() - at < 3) return {};
  for (std::size_t i = at; i < at + 3; ++i)
    if (!lf_isWordChar(title[i])) return {};
  // Text after the three characters is free, even a fourth letter directly behind them, but a line
  // end in it rejects the title.
  if (title.substr(at + 3).find_first_of("\r\n") != std::string_view::npos) return {};
  return std::string(title.substr(at, 3));
}

std::list<LiveryData> gf_searchIvaoLiveriesInFile(std::int32_t priority, const std::filesystem::path& path) {
  std::list<LiveryData> result;
  const std::string pathText = gf_pathText(path);
  const std::string type = gf_ivaoModelFromPath(pathText);
  // The path check has already reported the reason.
  if (type.empty()) return result;
  const std::string folder = gf_pathText(path.parent_path());
  if (gf_detectEncoding(path) == kEncodingNotOpened) {
    gf_logMarkedLine(fmt::format("no character set found for {}", pathText));
    return result;
  }
  std::vector<std::string> lines;
  // The numbering is checked while the lines are still whole; the section loop moves them out. One
  // wrong number discards the entire file.
  if (!gf_readCfgLines(path, lines) || !gf_checkFltsimNumbers(lines, pathText)) return result;
  // Shared by the file's sections, so they use one folder listing.
  TextureFolders textures(path.parent_path());
  gf_forEachFltsimSection(lines, true, [&](std::vector<std::string>& section) {
    LiveryData record = lf_processIvaoSection(priority, section, type, pathText, folder, textures);
    // An empty airline marks a rejected section.
    if (!record.airline.empty()) result.push_back(std::move(record));
  });
  result.sort();  // the scan merges ordered lists
  return result;
}

}  // namespace kvt
