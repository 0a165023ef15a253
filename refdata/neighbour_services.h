#pragma once
// What the reference data calls of its neighbours. The livery library and the airport parking data
// define these; the reference data only declares them, so the program links them from those libraries
// and the reference data's own tests link small fakes.
#include <array>
#include <string>
#include <vector>

namespace kvt {

struct Airport;
struct GeoPoint;

// Livery library: true when at least one installed livery of the type exists.
bool gf_modelHasLivery(const std::string& type);
// Livery library: true when the airline has a livery of the type.
bool gf_airlineHasModel(const std::string& airline, const std::string& type);
// Livery library: the first three characters of every airline key of its airline index, in index order.
std::vector<std::string> gf_airlinePrefixes();
// Livery library: types with liveries for the categories 0, 1 and 5 (index 0, 1, 2).
extern std::array<std::vector<std::string>, 3> g_categoryModels;

// Airport parking data: distance in nautical miles from position to the airport's nearest stand, whose id
// goes to standId; 100 when the airport has no usable airport file.
double gf_readDestApfForClosestStand(const Airport& airport, const GeoPoint& position, std::string& standId);

// Airport parking data: appends one line to the airport scan's report (under the report's own mutex).
void gf_addScanReportLine(const std::string& line);

}  // namespace kvt
