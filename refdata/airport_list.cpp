/*
 * Loads the simulator's airports into one vector sorted by code and answers lookups by code and by
 * position from it. gf_readAirports builds the list aside and moves it into g_airports only when
 * it is complete; the binary search in gf_findAirport relies on the order made there. The position
 * search walks the whole list and asks for stand distances only when two airports are in range.
 * Neither search starts a read, so both find nothing until the list is filled.
 */
#include "refdata/airport_list.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "core/errors.h"
#include "core/log.h"
#include "core/paths.h"
#include "refdata/number_text.h"
#include "refdata/neighbour_hooks.h"

namespace kvt {

std::vector<Airport> g_airports;
std::unordered_map<std::string, std::string> g_airportNames;

namespace {

constexpr std::size_t kAirportsReserve = 44000;  // the simulator lists about 42 000 airports
constexpr double kMetresPerNm = 1852.0;
// No great circle is shorter than its difference in latitude (one minute of arc is one nautical mile),
// so airports further north or south than the range need no distance; the margin covers rounding.
constexpr double kNmPerDegreeLat = 60.0;
constexpr double kLatitudeFilterMargin = 1e-6;
bool g_airportsRead = false;

std::vector<Airport> lf_loadAirports(const std::filesystem::path& path) {
  pugi::xml_document doc;
  const auto loaded = doc.load_file(path.c_str());
  // An empty document is loaded but holds no list.
  if (!loaded && loaded.status != pugi::status_no_document_element) {
    throw std::runtime_error(path.string() + " not loaded " + loaded.description());
  }
  // An empty document gets past the load test and ends here, since a missing root yields a null
  // node.
  const auto root = doc.child("airports");
  if (!root) throw std::runtime_error(path.string() + " not found");
  std::vector<Airport> airports;
  airports.reserve(kAirportsReserve);
  for (const auto node : root.children("airport")) {
    Airport a;
    a.code = node.attribute("code").value();
    a.iata = node.attribute("iata").value();
    a.lat = gf_stod(node.attribute("lat").value());
    a.lon = gf_stod(node.attribute("lon").value());
    a.alt = gf_stof(node.attribute("alt").value());
    airports.push_back(std::move(a));
  }
  // Must stay in step with the comparison in gf_findAirport; the order among equal codes is
  // unspecified.
  std::sort(airports.begin(), airports.end(), [](const Airport& x, const Airport& y) { return x.code < y.code; });
  return airports;
}

}  // namespace

std::string Airport::displayName() const {
  std::string text = code.empty() ? "?" : code;
  if (!iata.empty()) text += " (" + iata + ")";
  return text;
}

bool gf_readAirports() {
  // A list that was read but held no airport also counts as read, so later calls return false
  // without opening the file again. After an exception the flag is still false and the next call
  // tries anew.
  if (g_airportsRead) return !g_airports.empty();
  const std::filesystem::path path = gf_programPath(g_inputFolder / "airports_msfs.xml");
  std::vector<Airport> airports;
  try {
    airports = lf_loadAirports(path);
  } catch (const std::exception& e) {
    throw UserErrorException(88, e.what());
  }
  gf_logLine(fmt::format("{} airports read from \"{}\"", airports.size(), path.string()));
  airports.shrink_to_fit();
  g_airports = std::move(airports);
  g_airportsRead = true;
  return !g_airports.empty();
}

bool gf_readAirportNames() {
  const std::filesystem::path path = gf_programPath(g_inputFolder / "airports_msfs_names.xml");
  pugi::xml_document doc;
  if (doc.load_file(path.c_str())) {
    for (const auto node : doc.child("AirportNames").children("airport")) {
      // The first name given for a code stays; a repeated code is ignored.
      g_airportNames.emplace(node.attribute("ICAO").value(), node.attribute("name").value());
    }
  }
  gf_logLine(fmt::format("{} airport names read from \"{}\"", g_airportNames.size(), path.string()));
  return !g_airportNames.empty();
}

std::optional<Airport> gf_findAirport(const std::string& code) {
  // The list is sorted by code: the first equal code is found by a binary search.
  const auto it = std::lower_bound(g_airports.begin(), g_airports.end(), code,
                                   [](const Airport& a, const std::string& c) { return a.code < c; });
  // lower_bound stops at the first code not less than the wanted one, which may be a different
  // code or the end.
  if (it == g_airports.end() || it->code != code) return std::nullopt;
  return *it;
}

std::optional<Airport> gf_closestAirport(const GeoPoint& position) {
  const Airport* best = nullptr;
  const Airport* second = nullptr;
  double bestNm = kNoStandDistanceNm;
  double secondNm = kNoStandDistanceNm;
  for (const auto& airport : g_airports) {
    // 5 nm is about 0.0833 degrees of latitude: an airport 0.1 degrees away gives 6 and is skipped
    // before distanceNm is called.
    if (std::abs(airport.lat - position.lat) * kNmPerDegreeLat > kClosestAirportRangeNm + kLatitudeFilterMargin)
      continue;
    const double d = distanceNm(position, airport.position());
    if (!(d <= kClosestAirportRangeNm)) continue;  // also drops a distance that is not a number
    if (d < bestNm) {
      // The former nearest moves down to second place: distances 4, 3 and 2 in list order end with
      // 2 as best and 3 as second.
      second = best;
      secondNm = bestNm;
      best = &airport;
      bestNm = d;
    } else if (second == nullptr || d < secondNm) {
      second = &airport;  // the second-nearest, an equal distance included
      secondNm = d;
    }
  }
  if (best == nullptr) return std::nullopt;
  if (second == nullptr) return *best;
  gf_logLine(fmt::format("Airport {} is closest, neighbour is {}", best->code, second->code));
  std::string bestStand;
  std::string secondStand;
  const double c = gf_neighbourHooks().closestStandDistance(*best, position, bestStand);
  const double r = gf_neighbourHooks().closestStandDistance(*second, position, secondStand);
  // Only a strictly smaller distance lets the neighbour win, so two airports at kNoStandDistanceNm
  // leave the nearest one chosen.
  if (r < c) {
    gf_logLine(
        fmt::format("Airport {} is closest, but stand {} at neighbouring airport {} is closest at {:.0F} meters ...",
                    best->code, secondStand, second->code, r * kMetresPerNm));
    return *second;
  }
  return *best;
}

void gf_resetAirportsForTest() {
  g_airports.clear();
  g_airportsRead = false;
}

}  // namespace kvt
