#pragma once
// The simulator's airport list (input/airports_msfs.xml) and airport names (input/airports_msfs_names.xml).
//
// Thread ownership: g_airports is filled once on the start-up thread and only read afterwards (main-loop
// and GUI threads). g_airportNames is filled and emptied by the start-up thread around the airport scan and
// read by the scan's workers only while it runs.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/geo.h"

namespace kvt {

struct Airport {
  std::string code;
  std::string iata;
  double lat = 0.0;
  double lon = 0.0;
  double alt = 0.0;  // feet, read with float precision

  // "EHAM (AMS)", "EHAM", or "? (AMS)" for an empty code.
  std::string displayName() const;
  GeoPoint position() const { return GeoPoint{lat, lon}; }
};

extern std::vector<Airport> g_airports;
extern std::unordered_map<std::string, std::string> g_airportNames;

// The radius within which an airport counts as the one at a position.
inline constexpr double kClosestAirportRangeNm = 5.0;
// The distance that stands for "no stand" in the stand comparison.
inline constexpr double kNoStandDistanceNm = 100.0;

// Reads the list once per process; UserErrorException 88 on any failure, leaving the list unchanged.
bool gf_readAirports();
// Reads the names; never throws; true when the table holds a name afterwards.
bool gf_readAirportNames();

std::optional<Airport> gf_findAirport(const std::string& code);
// The nearest airport within 5 nm; when a second one lies within range too, the one whose nearest stand is
// nearer wins (the nearest airport on a tie). Any thread: the stand comparison may read airport files, so
// the park-airport step runs the search off the main loop.
std::optional<Airport> gf_closestAirport(const GeoPoint& position);

// Clears the read flag and the list, so a test can read another file.
void gf_resetAirportsForTest();

}  // namespace kvt
