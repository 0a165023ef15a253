#include "airports/learned_merge.h"

#include <fmt/format.h>

#include <array>
#include <sstream>
#include <unordered_map>

#include "airports/airport_file.h"
#include "airports/engine_hooks.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/parameter.h"
#include "core/paths.h"
#include "core/settings_keys.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "core/ui_seam.h"
#include "core/xml_utils.h"

namespace kvt {

namespace {

namespace fs = std::filesystem;

// A learned file's parking share when it gives none.
constexpr std::int32_t kDefaultParkingPercentage = 30;
// Backups of one learned file: more than this many means something else is wrong.
constexpr int kMaxBackups = 1000;
// The automatic range that the traffic filter treats specially.
constexpr double kAutoRange10Nm = 10.0;

void lf_logSetting(const std::string& name, const std::string& value) {
  gf_logIndented(fmt::format("{:24}: {}", name, value));
}

bool lf_applyBool(const pugi::xml_document& doc, CheckBoxParameter& key) {
  const std::optional<bool> v = lf_boolParameter(doc, key.name);
  if (!v) return false;
  key.assign(*v);
  key.setCheck();
  lf_logSetting(key.name, *v ? "true" : "false");
  return true;
}

void lf_applySnapshot(const pugi::xml_document& doc) {
  lf_applyBool(doc, g_learnSoft);
  if (const std::optional<std::int32_t> v = lf_intParameter(doc, g_maxLive.name)) {
    g_maxLive.assign(*v);
    lf_logSetting(g_maxLive.name, std::to_string(*v));
  } else {
    g_maxLive.assign(-1);
  }
  gf_showIntParameter(g_maxLive);
  if (const std::optional<std::int32_t> v = lf_intParameter(doc, g_lateralRange.name)) {
    // The ranges follow the clamped value, so a hand-edited file cannot push the filter out of range.
    gf_setLateralRange(*v);
    lf_logSetting(g_lateralRange.name, std::to_string(*v));
    gf_showIntParameter(g_lateralRange);
    gf_enableControl(g_lateralRange, true);
  }
  if (lf_applyBool(doc, g_autoRange)) {
    if (g_autoRange.value()) {
      parking::setManualLateralRange(g_lateralRange.value());
      parking::autoRange();
      gf_enableControl(g_lateralRange, false);
    } else {
      gf_enableControl(g_lateralRange, true);
      gf_setLateralRange(parking::manualLateralRange());
      gf_clearMessage();
    }
    gf_showIntParameter(g_lateralRange);
    parking::setAutoRangeAt10(g_autoRange.value() && g_lateralRangeNm.load() == kAutoRange10Nm);
  }
  lf_applyBool(doc, g_parkFake);
  lf_applyBool(doc, g_week);
  lf_applyBool(doc, g_parkSoft);
  if (const std::optional<std::int32_t> v = lf_intParameter(doc, g_parkingPercentage.name)) {
    g_parkingPercentage.assign(*v);  // clamped into 0..100: the planner never sees another share
    lf_logSetting(g_parkingPercentage.name, std::to_string(*v));
  } else {
    g_parkingPercentage.assign(kDefaultParkingPercentage);
  }
  gf_showIntParameter(g_parkingPercentage);
  lf_applyBool(doc, g_initialLoadOnly);
  if (const std::optional<std::int32_t> v = lf_intParameter(doc, g_maxFit.name)) {
    lf_applyMaxFit(*v);
  } else if (const std::optional<std::int32_t> w = lf_intParameter(doc, "MAX_FIT_WEEK")) {
    lf_applyMaxFit(*w);
  }
}

std::string lf_elementText(pugi::xml_node node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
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

void lf_appendLearnedOptions(pugi::xml_node entry, ParkPosition& stand, OwnerMemo* owners) {
  std::int32_t next = stand.options.empty() ? 1 : stand.options.back().ordinal + 1;
  const OptionReading reading{false, true, owners};
  CoverIndex index(stand.options);
  // The list grows once, by the options the entry may add.
  lf_forEachOpt(entry, stand.name, reading, stand.options, [&](StandOption& option) {
    if (index.cover(option, stand.options) != nullptr) return;
    option.ordinal = next++;
    stand.options.push_back(std::move(option));
    index.add(stand.options.back(), stand.options.size() - 1);
  });
}

bool lf_mergeManual(pugi::xml_node entry, const std::string& id, const std::string& where,
                    std::vector<ParkPosition>& stands, std::unordered_map<std::string, std::size_t>& byName) {
  if (byName.contains(id)) {
    gf_logMarkedLine(fmt::format("manually created standid {} already exists in {}", id, where));
    return false;
  }
  const double lat = gf_xmlAttrDouble(entry, "latitude");
  const double lon = gf_xmlAttrDouble(entry, "longitude");
  const double radius = gf_xmlAttrDouble(entry, "radius");
  if (!gf_isValidPosition(lat, lon) || radius == 0) {
    gf_logMarkedLine(fmt::format("manually created standid {} misses correct attributes in {}", id, where));
    return false;
  }
  StandOptions options;
  lf_readOptions(entry, options, 1, OptionReading{false, true});
  std::string name = id;
  const double heading = gf_xmlAttrDouble(entry, "heading") * kDegToRad;
  lf_addParkPosition(stands, name, options, StandPlace{lat, lon, heading}, radius, gf_xmlAttrBool(entry, "cargo"),
                     gf_xmlAttrBool(entry, "ramp"), gf_xmlAttrBool(entry, "heli"));
  stands.back().manual = true;
  byName.emplace(id, stands.size() - 1);
  return true;
}

}  // namespace

bool lf_sameOption(const StandOption& a, const StandOption& b) {
  return a.day == b.day && a.soft == b.soft && (a.slots & b.slots) != 0 && a.registration == b.registration &&
         a.airline == b.airline && a.type == b.type;
}

void lf_applyMaxFit(std::int32_t value) {
  g_maxFit.assign(value);
  const float hours = static_cast<float>(g_maxFit.value()) * 0.5f + 0.5f;
  g_maxFitFl.assign(hours);
  gf_showFloatParameter(g_maxFitFl);
  gf_logIndented(fmt::format("{:24}: {} (max number of half hours, is {} hrs decimal)", g_maxFit.name, g_maxFit.value(),
                             gf_formatNumber(hours)));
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

bool lf_mergeLearnedParkPos(pugi::xml_node entry, const std::string& id, ParkPosition& stand, OwnerMemo* owners) {
  if (stand.name != id) return false;
  if (gf_xmlAttrBool(entry, "radius_change")) {
    stand.radius = gf_xmlAttrDouble(entry, "radius") * kNmPerMetre;
    stand.radiusChanged = true;
  }
  if (gf_xmlAttrBool(entry, "cargo_change")) {
    stand.cargo = gf_xmlAttrBool(entry, "cargo");
    stand.cargoChanged = true;
  }
  lf_appendLearnedOptions(entry, stand, owners);
  return true;
}

LearnedMerge lf_readLearned(const fs::path& path, const ParkAirportInfo& info, std::vector<ParkPosition>& stands,
                            OwnerMemo* owners) {
  LearnedMerge result;
  const fs::path file = gf_programPath(path);
  const std::string where = path.string();
  try {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(file.c_str());
    if (!parsed) {
      result.state = LearnedState::NotMerged;
      const fs::path backup = gf_freeBackupPath(file);
      std::error_code ec;
      if (!backup.empty()) fs::copy_file(file, backup, ec);
      result.backupMade = !backup.empty() && !ec;
      gf_logLine(fmt::format("{} found, but could not be loaded, saved as *.0.xml: {}", where, parsed.description()));
      return result;
    }
    gf_logLine(fmt::format("Read from learned airport file: \"{}\"", where));
    if (!gf_checkMeta(doc)) {
      result.state = LearnedState::NotMerged;
      return result;
    }
    const std::string learnedName = lf_stringParameter(doc, "airport_name").value_or("");
    if (learnedName != info.airportName) {
      gf_showMessage(fmt::format("Warning: learned file airport name: \"{}\" differs from archived file airport name: "
                                 "\"{}\"",
                                 learnedName, info.airportName),
                     true);
    }
    lf_applySnapshot(doc);
    if (const std::optional<bool> handmade = lf_boolParameter(doc, "handmade")) {
      std::vector<ParkPosition> handmadeStands;
      lf_readParkPositions(doc, handmadeStands);  // a repeated id leaves the airport file's stands in place
      stands = std::move(handmadeStands);
      result.handmade = true;
      lf_logSetting("handmade", *handmade ? "true" : "false");
      return result;
    }
    OwnerMemo ownMemo;
    OwnerMemo* const memo = owners != nullptr ? owners : &ownMemo;
    std::unordered_map<std::string, std::size_t> byName;
    byName.reserve(stands.size());
    for (std::size_t i = 0; i < stands.size(); ++i) byName.emplace(stands[i].name, i);
    for (pugi::xml_node entry : doc.child("parkpositions").children("parkpos")) {
      const std::string id = gf_xmlAttrString(entry, "id");
      bool merged = false;
      if (gf_xmlAttrBool(entry, "manual")) {
        merged = lf_mergeManual(entry, id, where, stands, byName);
      } else if (const auto it = byName.find(id); it != byName.end()) {
        merged = lf_mergeLearnedParkPos(entry, id, stands[it->second], memo);
      } else {
        gf_logLine(fmt::format("learned stand {} in {} not found?", id, where));
      }
      if (!merged) result.keptEntries.push_back(lf_elementText(entry));
    }
  } catch (const std::exception& e) {
    gf_logLine(fmt::format("exception in lf_readLearned: {}", e.what()));
    result.state = LearnedState::NotMerged;
    result.handmade = false;
  }
  return result;
}

}  // namespace kvt
