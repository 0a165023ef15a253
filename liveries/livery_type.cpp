// The aircraft type of a livery file.
#include "liveries/livery_type.h"

#include <fmt/format.h>

#include "core/text.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/scan_reports.h"
#include "refdata/fixes.h"
#include "refdata/lookups.h"

namespace kvt {

// Each key is a folder name without the three characters that gf_readBaseContainerModel cuts off
// first. Several folders may share one type, and the scan still passes the value through
// gf_validateType, so the reference data has the last word.
const std::unordered_map<std::string, std::string> g_defaultAircraftModels = {
    {"Asobo_FlightDesignCT", "FDCT"},
    {"Asobo_Longitude", "C700"},
    {"Asobo_VL3", "VL3"},
    {"Asobo_Savage_Cub", "SAVG"},
    {"Asobo_Savage_ShockUltra", "SAVG"},
    {"Asobo_XCub", "CC19"},
    {"Asobo_Pitts", "PTS2"},
    {"Asobo_SR22", "SR22"},
    {"Asobo_Icon", "A5"},
    {"Asobo_TBM930", "TBM9"},
    {"Asobo_KingAir350", "B350"},
    {"Asobo_E330", "E300"},
    {"Asobo_DV20", "DV20"},
    {"Asobo_DR400", "DR40"},
    {"Asobo_DA62", "DA62"},
    {"Asobo_DA40_TDI", "DA40"},
    {"Asobo_DA40_NG", "DA40"},
    {"Asobo_Cap10C", "CP10"},
    {"Asobo_CJ4", "C25C"},
    {"Asobo_C152", "C152"},
    {"Asobo_C152_Aerobat", "C152"},
    {"Asobo_C172sp_AS1000", "C172"},
    {"Asobo_C172sp_classic", "C172"},
    {"Asobo_Bonanza_G36", "BE36"},
    {"Asobo_Baron_G58", "B58T"},
    {"Asobo_B747_8i", "B748"},
    {"Asobo_B787_10", "B78X"},
    {"Asobo_208B_GRAND_CARAVAN_EX", "C208"},
    {"Asobo_A320_NEO", "A20N"},
    {"FlyByWire_A320_NEO", "A20N"},
};

namespace {

// The leading "..\" of a base_container value, dropped to get the folder name.
constexpr std::size_t kBaseContainerPrefix = 3;

// Fallback for a file without a designator. The first line naming a folder in the table decides,
// even when validation then gives the empty text; later lines are not tried.
std::string lf_modelFromBaseContainer(const std::string& path, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string type = gf_readBaseContainerModel(line);
    if (!type.empty()) return gf_validateType(type, path);
  }
  // Paths holding either fragment give an empty type without a report line.
  if (path.find("pmdg-aircraft-7") != std::string::npos || path.find("fnx-aircraft-3") != std::string::npos) return {};
  gf_addInvalidAircraftCfg("Line icao_type_designator= is missing in [General] section of " + path);
  return {};
}

}  // namespace

// For example, the value ..\Asobo_C152 loses its first three characters, and the key Asobo_C152
// gives C152.
std::string gf_readBaseContainerModel(std::string_view line) {
  const std::string_view raw = gf_keyValue(line, "base_container");
  if (raw.empty()) return {};
  const std::string value = gf_betweenQuotes(raw);
  // substr throws when its start lies past the end. A value of exactly three characters passes and
  // gives an empty key, which the table does not hold.
  if (value.size() < kBaseContainerPrefix) return {};
  const auto it = g_defaultAircraftModels.find(value.substr(kBaseContainerPrefix));
  if (it == g_defaultAircraftModels.end()) return {};
  std::string type = it->second;
  for (char& c : type)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return type;
}

// Validity is tested before the fixes, so a type that is already valid stays unchanged even if a
// fix exists for it. A replacement is returned without a second validity test.
std::string gf_validateType(const std::string& type, const std::string& path) {
  if (gf_isValidModel(type)) return type;
  if (const auto fix = g_typeFixes.find(type); fix != g_typeFixes.end()) {
    gf_addFix(fmt::format("Fix: {} found in {} changed into {}", type, path, fix->second));
    return fix->second;
  }
  gf_addInvalidModelCode(type, path);
  return {};
}

// The first non-empty designator settles the result: if it is rejected, the file has no type and
// base_container is not consulted.
std::string gf_aircraftModel(const std::string& path, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::string type = gf_readIcaoTypeDesignator(line);
    if (!type.empty()) return gf_validateType(type, path);
  }
  return lf_modelFromBaseContainer(path, lines);
}

}  // namespace kvt
