#include "airports/learned_merge.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <unordered_map>

#include "airports/airport_file.h"
#include "airports/learned_settings.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "core/text_files.h"
#include "core/ui_seam.h"
#include "core/xml_utils.h"
#include "refdata/airport_list.h"

namespace kvt {

namespace {

namespace fs = std::filesystem;

// Backups of one learned file: more than this many means something else is wrong.
constexpr int kMaxBackups = 1000;
// Files are compared and copied in pieces of this size: no file is held whole in memory.
constexpr std::size_t kCopyChunk = 64 * 1024;

void lf_logSetting(const std::string& name, const std::string& value) {
  gf_logIndented(fmt::format("{:24}: {}", name, value));
}

std::string lf_elementText(pugi::xml_node node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// The end (one past its '>') of the element whose '<' is at open, in text that parsed; npos when
// the text there has another shape. Comments, CDATA sections and processing instructions inside it
// are passed over, as are quoted attribute values.
std::size_t lf_elementEnd(std::string_view text, std::size_t open) {
  constexpr std::size_t npos = std::string_view::npos;
  struct Skip {
    std::string_view start, end;
  };
  static constexpr Skip kSkips[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  int depth = 0;
  std::size_t i = open;
  while (i < text.size()) {
    if (text[i] != '<') {
      i = text.find('<', i);
      if (i == npos) return npos;
      continue;
    }
    bool skipped = false;
    for (const Skip& skip : kSkips) {
      if (text.compare(i, skip.start.size(), skip.start) != 0) continue;
      const std::size_t end = text.find(skip.end, i + skip.start.size());
      if (end == npos) return npos;
      i = end + skip.end.size();
      skipped = true;
      break;
    }
    if (skipped) continue;
    if (text.compare(i, 2, "<!") == 0) return npos;
    const bool closing = i + 1 < text.size() && text[i + 1] == '/';
    char quote = 0;
    std::size_t j = i + 1;
    for (; j < text.size(); ++j) {
      const char c = text[j];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (j >= text.size()) return npos;
    if (closing) --depth;
    else if (text[j - 1] != '/') ++depth;
    i = j + 1;
    if (depth <= 0) return depth == 0 ? i : npos;
  }
  return npos;
}

// A kept entry as the file holds it, byte for byte, when its bytes can be told and read as the entry
// does; otherwise the entry written without formatting. So a kept entry never grows from save to save.
std::string lf_keptText(const LearnedRead& read, pugi::xml_node entry) {
  std::string printed = lf_elementText(entry);
  if (read.loaded.parsed.encoding != pugi::encoding_utf8) return printed;  // the offsets count converted text
  const std::ptrdiff_t at = entry.offset_debug();
  const std::string_view name = entry.name();
  if (at < 1 || static_cast<std::size_t>(at) + name.size() > read.text.size() || read.text[at - 1] != '<' ||
      read.text.compare(static_cast<std::size_t>(at), name.size(), name) != 0)
    return printed;
  const std::size_t open = static_cast<std::size_t>(at) - 1;
  const std::size_t end = lf_elementEnd(read.text, open);
  if (end == std::string_view::npos) return printed;
  std::string source = read.text.substr(open, end - open);
  pugi::xml_document alone;
  if (!alone.load_buffer(source.data(), source.size(), pugi::parse_default, pugi::encoding_utf8) ||
      alone.first_child() != alone.last_child() || lf_elementText(alone.first_child()) != printed)
    return printed;
  return source;
}

// The backups beside the file: "<stem><number><extension>", each with its number.
std::vector<std::pair<int, fs::path>> lf_backupsOf(const fs::path& file) {
  std::vector<std::pair<int, fs::path>> backups;
  const std::string stem = file.stem().string();
  const std::string extension = file.extension().string();
  std::error_code ec;
  fs::directory_iterator it(file.parent_path(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= stem.size() + extension.size() || !name.starts_with(stem) || !name.ends_with(extension))
      continue;
    const std::string number = name.substr(stem.size(), name.size() - stem.size() - extension.size());
    if (number.size() > 3 || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::error_code kindEc;
    if (it->is_regular_file(kindEc)) backups.emplace_back(std::stoi(number), it->path());
  }
  std::sort(backups.begin(), backups.end());
  return backups;
}

bool lf_sameBytes(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  const std::uintmax_t size = fs::file_size(a, ec1);
  if (ec1 || size != fs::file_size(b, ec2) || ec2) return false;
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  std::vector<char> bufA(kCopyChunk), bufB(kCopyChunk);
  while (inA && inB) {
    inA.read(bufA.data(), static_cast<std::streamsize>(bufA.size()));
    inB.read(bufB.data(), static_cast<std::streamsize>(bufB.size()));
    if (inA.gcount() != inB.gcount() || !std::equal(bufA.begin(), bufA.begin() + inA.gcount(), bufB.begin()))
      return false;
  }
  return inA.eof() && inB.eof();
}

bool lf_copyBytes(const fs::path& from, std::ostream& out) {
  std::ifstream in(from, std::ios::binary);
  std::vector<char> buffer(kCopyChunk);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    out.write(buffer.data(), in.gcount());
  }
  return in.eof() && !in.bad() && static_cast<bool>(out);
}

// A learned option whose half hours an equal option holds already adds nothing; the equal option
// then counts as learned, so that it stays in the learned file.
bool lf_coveredBy(const StandOption& learned, StandOption& existing) {
  if (!lf_sameOption(learned, existing) || (learned.slots & ~existing.slots) != 0) return false;
  existing.learned = true;
  return true;
}

// The in-use options of one stand by weekday (1..7) and soft flag, each list in stand order: a
// learned option can only be covered by an option of its own weekday and kind, so it is held
// against those alone, and the first that covers it is the first of the whole list.
class CoverIndex {
 public:
  explicit CoverIndex(const StandOptions& options) {
    for (std::size_t i = 0; i < options.size(); ++i) add(options[i], i);
  }
  void add(const StandOption& option, std::size_t position) {
    if (option.ordinal != 0 && option.day >= 1 && option.day <= 7) m_lists[lf_key(option)].push_back(position);
  }
  // The option that covers the learned one (now marked learned), or nullptr.
  StandOption* cover(const StandOption& learned, StandOptions& options) const {
    if (learned.day < 1 || learned.day > 7) return nullptr;  // no option of the stand has its weekday
    for (const std::size_t i : m_lists[lf_key(learned)])
      if (lf_coveredBy(learned, options[i])) return &options[i];
    return nullptr;
  }

 private:
  static std::size_t lf_key(const StandOption& option) {
    return static_cast<std::size_t>(option.day) * 2 + (option.soft ? 1 : 0);
  }
  std::array<std::vector<std::size_t>, 16> m_lists;  // by weekday * 2 + soft
};

// The learned uses of one entry join the stand's options, but for those an option holds already.
void lf_appendLearnedOptions(StandOptions& learned, ParkPosition& stand) {
  std::int32_t next = stand.options.empty() ? 1 : stand.options.back().ordinal + 1;
  CoverIndex index(stand.options);
  stand.options.reserve(stand.options.size() + learned.size());  // the list grows once
  for (StandOption& option : learned) {
    if (index.cover(option, stand.options) != nullptr) continue;
    option.ordinal = next++;
    stand.options.push_back(std::move(option));
    index.add(stand.options.back(), stand.options.size() - 1);
  }
  learned.clear();
}

// The changes an entry makes to its stand, besides its uses.
void lf_applyStandChanges(pugi::xml_node entry, ParkPosition& stand) {
  if (gf_xmlAttrBool(entry, "radius_change")) {
    stand.radius = gf_xmlAttrDouble(entry, "radius") * kNmPerMetre;
    stand.radiusChanged = true;
  }
  if (gf_xmlAttrBool(entry, "cargo_change")) {
    stand.cargo = gf_xmlAttrBool(entry, "cargo");
    stand.cargoChanged = true;
  }
}

bool lf_mergeManual(pugi::xml_node entry, const std::string& id, const std::string& where,
                    std::vector<ParkPosition>& stands, std::unordered_map<std::string, std::size_t>& byName,
                    StandRead& read) {
  if (byName.contains(id)) {
    gf_logMarkedLine(fmt::format("manually created standid {} already exists in {}", gf_shownText(id), where));
    return false;
  }
  const double lat = gf_xmlAttrDouble(entry, "latitude");
  const double lon = gf_xmlAttrDouble(entry, "longitude");
  const double radius = gf_xmlAttrDouble(entry, "radius");
  if (!gf_isValidPosition(lat, lon) || radius == 0) {
    gf_logMarkedLine(
        fmt::format("manually created standid {} misses correct attributes in {}", gf_shownText(id), where));
    return false;
  }
  gf_replayReadSteps(read);
  std::string name = id;
  const double heading = gf_xmlAttrDouble(entry, "heading") * kDegToRad;
  lf_addParkPosition(stands, name, read.options, StandPlace{lat, lon, heading}, radius, gf_xmlAttrBool(entry, "cargo"),
                     gf_xmlAttrBool(entry, "ramp"), gf_xmlAttrBool(entry, "heli"));
  stands.back().manual = true;
  byName.emplace(id, stands.size() - 1);
  return true;
}

// The uses of the entries (entry index, stand index), each stand's entries in file order.
void lf_mergeUses(std::vector<std::pair<std::size_t, std::size_t>>& merges, std::vector<StandRead>& reads,
                  std::vector<ParkPosition>& stands) {
  for (const auto& [entry, stand] : merges) lf_appendLearnedOptions(reads[entry].options, stands[stand]);
}

}  // namespace

bool lf_sameOption(const StandOption& a, const StandOption& b) {
  return a.day == b.day && a.soft == b.soft && (a.slots & b.slots) != 0 && a.registration == b.registration &&
         a.airline == b.airline && a.type == b.type;
}

fs::path gf_freeBackupPath(const fs::path& path) {
  std::error_code ec;
  fs::path candidate;
  for (int n = 0; n < kMaxBackups; ++n) {
    candidate = path.parent_path() / (path.stem().string() + std::to_string(n) + path.extension().string());
    if (!fs::exists(candidate, ec) && !ec) return candidate;
  }
  return {};
}

fs::path gf_keepBackup(const fs::path& file, bool& made) {
  made = false;
  for (const auto& [number, backup] : lf_backupsOf(file))
    if (lf_sameBytes(file, backup)) return backup;
  const fs::path backup = gf_freeBackupPath(file);
  if (backup.empty() || !gf_replaceFile(backup, [&](std::ostream& out) { return lf_copyBytes(file, out); })) return {};
  made = true;
  return backup;
}

fs::path gf_backupToRead(const fs::path& file) {
  fs::path newest;
  fs::file_time_type newestTime{};
  const std::string stem = file.stem().string();
  for (const auto& [number, backup] : lf_backupsOf(file)) {
    // "EDD1.xml" is the learned file of EDD1, not a backup of EDD's.
    if (gf_findAirport(backup.stem().string())) continue;
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(backup, ec);
    if (ec) continue;
    if (newest.empty() || time >= newestTime) {
      newest = backup;
      newestTime = time;
    }
  }
  return newest;
}

std::unique_ptr<LearnedRead> lf_readLearnedAhead(const fs::path& file) {
  auto ahead = std::make_unique<LearnedRead>();
  try {
    ahead->loaded = gf_loadBoundedXmlFile(ahead->doc, file, &ahead->text);
    if (!ahead->loaded || lf_boolParameter(ahead->doc, "handmade")) return ahead;
    for (pugi::xml_node entry : ahead->doc.child("parkpositions").children("parkpos")) ahead->entries.push_back(entry);
    ahead->reads = gf_readStandOptions(ahead->entries, OptionReading{false, true});
  } catch (const std::exception& e) {
    ahead->error = e.what();
  }
  return ahead;
}

namespace {

void lf_mergeLearned(LearnedMerge& result, const fs::path& path, const ParkAirportInfo& info,
                     std::vector<ParkPosition>& stands, std::unique_ptr<LearnedRead> ahead, bool backup) {
  const fs::path file = gf_programPath(path);
  const std::string where = gf_shownText(path.string(), kMaxShownPathBytes);
  try {
    if (ahead == nullptr) ahead = lf_readLearnedAhead(file);
    if (!ahead->error.empty()) throw std::runtime_error(ahead->error);
    const pugi::xml_document& doc = ahead->doc;
    if (!ahead->loaded) {
      result.state = LearnedState::NotMerged;
      bool made = false;
      if (!backup) result.backupMade = !gf_keepBackup(file, made).empty();
      gf_logLine(
          fmt::format("{} found, but could not be loaded, saved as *.0.xml: {}", where, ahead->loaded.description()));
      return;
    }
    gf_logLine(fmt::format("Read from learned airport file: \"{}\"", where));
    if (!gf_checkMeta(doc)) {
      result.state = LearnedState::NotMerged;
      return;
    }
    const std::string learnedName = lf_stringParameter(doc, "airport_name").value_or("");
    if (learnedName != info.airportName) {
      result.nameWarning =
          fmt::format("Warning: learned file airport name: \"{}\" differs from archived file airport name: \"{}\"",
                      gf_shownText(learnedName), gf_shownText(info.airportName));
    }
    result.settings = gf_readLearnedSettings(doc);
    result.settingsAt = result.log.size();
    if (const std::optional<bool> handmade = lf_boolParameter(doc, "handmade")) {
      std::vector<ParkPosition> handmadeStands;
      lf_readParkPositions(doc, handmadeStands);  // a repeated id leaves the airport file's stands in place
      stands = std::move(handmadeStands);
      result.handmade = true;
      lf_logSetting("handmade", *handmade ? "true" : "false");
      return;
    }
    std::unordered_map<std::string, std::size_t> byName;
    byName.reserve(stands.size());
    for (std::size_t i = 0; i < stands.size(); ++i) byName.emplace(stands[i].name, i);
    // In file order: the stands added by hand, the changes of the others and every log line; the
    // uses (which log nothing) after that.
    std::vector<std::pair<std::size_t, std::size_t>> merges;
    for (std::size_t k = 0; k < ahead->entries.size(); ++k) {
      const pugi::xml_node entry = ahead->entries[k];
      const std::string id = gf_xmlAttrString(entry, "id");
      bool merged = false;
      if (gf_xmlAttrBool(entry, "manual")) {
        merged = lf_mergeManual(entry, id, where, stands, byName, ahead->reads[k]);
      } else if (const auto it = byName.find(id); it != byName.end()) {
        lf_applyStandChanges(entry, stands[it->second]);
        gf_replayReadSteps(ahead->reads[k]);
        merges.emplace_back(k, it->second);
        merged = true;
      } else {
        gf_logLine(fmt::format("learned stand {} in {} not found?", gf_shownText(id), where));
      }
      if (!merged) result.keptEntries.push_back(lf_keptText(*ahead, entry));
    }
    lf_mergeUses(merges, ahead->reads, stands);
  } catch (const std::exception& e) {
    gf_logLine(fmt::format("exception in lf_readLearned: {}", gf_shownText(e.what())));
    result.state = LearnedState::NotMerged;
    result.handmade = false;
  }
}

}  // namespace

LearnedMerge lf_readLearned(const fs::path& path, const ParkAirportInfo& info, std::vector<ParkPosition>& stands,
                            std::unique_ptr<LearnedRead> ahead, bool backup) {
  LearnedMerge result;
  result.backupMade = backup;
  {
    const ReadLogCapture capture(result.log);
    lf_mergeLearned(result, path, info, stands, std::move(ahead), backup);
  }
  if (!result.settings) result.settingsAt = result.log.size();
  return result;
}

void gf_applyLearnedMerge(const LearnedMerge& merge) {
  gf_writeReadLog(merge.log, 0, merge.settingsAt);
  if (!merge.nameWarning.empty()) gf_showMessage(merge.nameWarning, true);
  if (merge.settings) gf_applyLearnedSettings(*merge.settings);
  gf_writeReadLog(merge.log, merge.settingsAt, merge.log.size());
}

}  // namespace kvt
