// The stand at a position: the nearest stand of the park airport within 55 m. Asked by the
// SimConnect thread with every user data set and by the main loop before a stand is claimed, so it
// reads the stands under g_parkPositionsMutex. A latitude-sorted index of the stands, built the
// first time the stands are asked after they changed, spares a walk over every stand; the last
// answer is kept for the same position.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "airports/park_airports.h"
#include "core/geo.h"
#include "links/sim_user_aircraft.h"
#include "traffic/ai_engine.h"

namespace kvt {

namespace {

// A stand within this distance of a position is the stand at that position (55 m in nautical miles).
constexpr double kStandAtPositionNm = 0.029697624190064796;
constexpr double kEarthRadiusNm = kEarthDiameterNm / 2;
// Relative room of the index's bounds over the exact distance, far beyond its rounding, so the
// index never leaves out a stand the exact distance takes.
constexpr double kBoundRoom = 1e-6;
// The index's latitude window, radians: a stand farther north or south than this is farther away.
constexpr double kWindowRad = kStandAtPositionNm / kEarthRadiusNm * (1 + kBoundRoom);
// The haversine term of the greatest distance taken, with the same room.
const double kMaxHaversine = [] {
  const double s = std::sin(kStandAtPositionNm / kEarthDiameterNm);
  return s * s * (1 + kBoundRoom);
}();

struct IndexedStand {
  double latRad = 0;
  double lonRad = 0;
  double cosLat = 0;
  std::uint32_t index = 0;  // into g_parkPositions
};

// Built from the stands and valid for one generation and size of the list.
struct StandIndex {
  bool valid = false;
  std::uint64_t generation = 0;
  std::size_t count = 0;
  std::vector<IndexedStand> byLatitude;  // stands with a usable position, by latitude then list order
  std::vector<std::uint32_t> others;     // stands the bounds do not hold for (latitude beyond +-90)
};

// The last lookup and its answer.
struct StandLookup {
  bool valid = false;
  double latitude = 0, longitude = 0;
  std::string name;
};

// Both under g_parkPositionsMutex.
StandIndex g_standIndex;
StandLookup g_lastStandLookup;

bool lf_usableLatitude(double latitudeDeg) { return std::isfinite(latitudeDeg) && std::fabs(latitudeDeg) <= 90.0; }

void lf_buildIndex() {
  StandIndex& ix = g_standIndex;
  ix.byLatitude.clear();
  ix.others.clear();
  ix.byLatitude.reserve(g_parkPositions.size());
  for (std::size_t i = 0; i < g_parkPositions.size(); ++i) {
    const ParkPosition& p = g_parkPositions[i];
    const auto index = static_cast<std::uint32_t>(i);
    if (!std::isfinite(p.lon) || std::isnan(p.lat)) continue;  // never within reach
    if (!lf_usableLatitude(p.lat)) {
      ix.others.push_back(index);
      continue;
    }
    const double lat = p.lat * kDegToRad;
    ix.byLatitude.push_back(IndexedStand{lat, p.lon * kDegToRad, std::cos(lat), index});
  }
  std::sort(ix.byLatitude.begin(), ix.byLatitude.end(), [](const IndexedStand& a, const IndexedStand& b) {
    return a.latRad < b.latRad || (a.latRad == b.latRad && a.index < b.index);
  });
  ix.valid = true;
  ix.generation = g_parkPositionsGeneration;
  ix.count = g_parkPositions.size();
}

// A lower bound of the haversine term from the longitude difference alone (both cosines >= 0):
// sin(x) >= x (1 - x^2 / 6) for x in [0, pi/2].
double lf_longitudeBound(double cosProduct, double lonA, double lonB) {
  double d = std::fmod(std::fabs(lonA - lonB), 2 * std::numbers::pi);
  if (d > std::numbers::pi) d = 2 * std::numbers::pi - d;
  const double x = d / 2;
  const double s = x * (1 - x * x / 6);
  return cosProduct * s * s;
}

// The nearest stand within reach: strictly nearer than any other, of equally near ones the first
// in list order; null when none is within 55 m.
const ParkPosition* lf_nearestStand(const GeoPoint& at) {
  const ParkPosition* nearest = nullptr;
  double nearestNm = std::numeric_limits<double>::infinity();
  std::uint32_t nearestIndex = 0;
  auto consider = [&](std::uint32_t index) {
    const ParkPosition& p = g_parkPositions[index];
    const double d = at.distanceNm(GeoPoint{p.lat, p.lon});
    if (d <= kStandAtPositionNm && (d < nearestNm || (d == nearestNm && index < nearestIndex))) {
      nearest = &p;
      nearestNm = d;
      nearestIndex = index;
    }
  };
  if (!lf_usableLatitude(at.lat) || !std::isfinite(at.lon)) {
    for (std::uint32_t i = 0; i < g_parkPositions.size(); ++i) consider(i);
    return nearest;
  }
  const StandIndex& ix = g_standIndex;
  const double lat = at.lat * kDegToRad;
  const double lon = at.lon * kDegToRad;
  const double cosLat = std::cos(lat);
  auto it = std::lower_bound(ix.byLatitude.begin(), ix.byLatitude.end(), lat - kWindowRad,
                             [](const IndexedStand& s, double v) { return s.latRad < v; });
  for (; it != ix.byLatitude.end() && it->latRad <= lat + kWindowRad; ++it)
    if (lf_longitudeBound(cosLat * it->cosLat, lon, it->lonRad) <= kMaxHaversine) consider(it->index);
  for (std::uint32_t i : ix.others) consider(i);
  return nearest;
}

}  // namespace

std::string gf_standNameAtPosition(double latitude, double longitude) {
  if (!g_userOnGround.load()) return {};
  std::lock_guard lock(g_parkPositionsMutex);
  if (g_parkPositions.empty()) return {};
  StandIndex& ix = g_standIndex;
  StandLookup& last = g_lastStandLookup;
  if (!ix.valid || ix.generation != g_parkPositionsGeneration || ix.count != g_parkPositions.size()) {
    lf_buildIndex();
    last = {};
  }
  if (last.valid && last.latitude == latitude && last.longitude == longitude) return last.name;
  const ParkPosition* nearest = lf_nearestStand(GeoPoint{latitude, longitude});
  last = StandLookup{true, latitude, longitude, nearest ? nearest->name : std::string()};
  return last.name;
}

}  // namespace kvt
