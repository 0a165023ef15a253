#pragma once
// The aircraft and airline data base: downloaded once per process as dbase.zip, unpacked to
// input/temp2.xml, read into the tables below and deleted again.
//
// Thread ownership: the start-up thread fills the tables once, before any other thread reads them;
// afterwards every thread reads them without a lock.
#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "refdata/model_category.h"
#include "refdata/reg_records.h"

namespace kvt {

struct ThirdPartyAirports {
  std::string pub;                 // a publisher name
  std::vector<std::string> arpts;  // airport entries: ICAO code followed by a stand count
};

using TypeSet = std::set<std::string>;

struct DbaseTables {
  TypeSet validModels;
  TypeSet highPerformanceModels;
  TypeSet heavyModels;
  TypeSet largeModels;
  TypeSet buzjetModels;
  TypeSet rotorcraftModels;
  std::vector<std::vector<std::string>> similarGroups;
  std::set<std::string> icaoAirlines;
  std::vector<std::vector<std::string>> publishers;
  std::map<std::string, double> halfWingspans;  // nautical miles
  double maxHalfWingspan = 0.0;
  std::array<double, kCategoryCount> avgHalfWingspans{};
  std::set<std::string> simaddonAirports20;
  std::vector<ThirdPartyAirports> thirdParties20;
  std::vector<ThirdPartyAirports> thirdParties24;
  RegRecords dbaseRecords;
};

// The one set of tables of the process, and the names its users know the tables by.
inline DbaseTables g_dbaseTables;
inline TypeSet& g_validModels = g_dbaseTables.validModels;
inline TypeSet& g_highPerformanceModels = g_dbaseTables.highPerformanceModels;
inline TypeSet& g_heavyModels = g_dbaseTables.heavyModels;
inline TypeSet& g_largeModels = g_dbaseTables.largeModels;
inline TypeSet& g_buzjetModels = g_dbaseTables.buzjetModels;
inline TypeSet& g_rotorcraftModels = g_dbaseTables.rotorcraftModels;
inline std::vector<std::vector<std::string>>& g_similarGroups = g_dbaseTables.similarGroups;
inline std::set<std::string>& g_icaoAirlines = g_dbaseTables.icaoAirlines;
inline std::vector<std::vector<std::string>>& g_publishers = g_dbaseTables.publishers;
inline std::map<std::string, double>& g_halfWingspans = g_dbaseTables.halfWingspans;
inline double& g_maxHalfWingspan = g_dbaseTables.maxHalfWingspan;
inline std::array<double, kCategoryCount>& g_avgHalfWingspans = g_dbaseTables.avgHalfWingspans;
inline std::set<std::string>& g_simaddonAirports20 = g_dbaseTables.simaddonAirports20;
inline std::vector<ThirdPartyAirports>& g_thirdParties20 = g_dbaseTables.thirdParties20;
inline std::vector<ThirdPartyAirports>& g_thirdParties24 = g_dbaseTables.thirdParties24;
inline RegRecords& g_dbaseRecords = g_dbaseTables.dbaseRecords;

// Metres to half a wingspan in nautical miles (one divided by 1852).
inline constexpr double kHalfMetresToNm = 0.5 * 0.0005399568034557236;

// Downloads and reads the data base; true when read. Failures leave by exception and change no table.
bool gf_readDbase();

// Reads an unpacked data base file into the tables (all of them, or none on failure). The file stays.
bool gf_readDbaseFile(const std::filesystem::path& path);

// The category of a type by the category sets of the given tables (large, heavy, buzjet, rotorcraft,
// high performance, in this order).
ModelCategory gf_modelCategoryIn(const DbaseTables& tables, const std::string& type);

// A publisher name may become a folder and a server path segment: no separators, no drive colon,
// no control characters, not "." or "..", not empty.
bool gf_isSafePublisherName(std::string_view name);

}  // namespace kvt
