#include "airports/park_position.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/geo.h"

namespace kvt {

namespace {

// Two stands overlap when their radii together exceed this share of the distance between them,
// so circles that only just touch do not count.
constexpr double kOverlapFactor = 1.1;
// On this sphere one minute of arc is one nautical mile: no two points are closer than their
// latitudes' difference in degrees times this. The bound keeps a margin for rounding, so that it
// never decides a pair the exact test would call overlapping.
constexpr double kNmPerDegreeLatitude = 60.0;
constexpr double kBoundMargin = 1.000001;
// And by this much besides, far above the rounding of the exact distance of two centres (a few
// 1e-12 nm), which the share alone does not cover for stands only millimetres across.
constexpr double kBoundSlackNm = 1e-9;
// The latitude window of the search is widened by this share and these degrees, far beyond any
// rounding, so that it holds every stand the bound leaves possible; the bound itself decides.
constexpr double kWindowMargin = 1.001;
constexpr double kWindowSlackDegrees = 1e-9;

bool lf_ordinaryStand(const ParkPosition& s) { return std::isfinite(s.lat) && std::isfinite(s.radius); }

// The square root of the cosine of the stand's latitude, for the longitude bound (NaN where it has
// none, and the bound then decides nothing).
double lf_rootCosLatitude(const ParkPosition& s) { return std::sqrt(std::cos(s.lat * kDegToRad)); }

// No distance of two centres is below this: the haversine term of the longitudes alone, with
// sin(x) >= x - x^3/6 and asin(y) >= y (x, half the longitude difference folded into 0..pi/2).
double lf_longitudeBoundNm(const ParkPosition& s, const ParkPosition& t, double rootCosS, double rootCosT) {
  const double x = std::abs(std::remainder((s.lon - t.lon) * kDegToRad, 2 * kPi)) / 2;
  return kEarthDiameterNm * rootCosS * rootCosT * (x - x * x * x / 6);
}

// Whether t overlaps s: cheap bounds first (centres farther apart in latitude alone, or by the
// longitudes alone, than the radii cannot overlap), then the distance of the centres.
bool lf_overlap(const ParkPosition& s, const ParkPosition& t, double rootCosS, double rootCosT) {
  if (t.id == s.id) return false;
  const double reach = (s.radius + t.radius) * kBoundMargin + kBoundSlackNm;
  if (std::abs(s.lat - t.lat) * kNmPerDegreeLatitude * kOverlapFactor > reach) return false;
  if (lf_longitudeBoundNm(s, t, rootCosS, rootCosT) * kOverlapFactor > reach) return false;
  return s.radius + t.radius > kOverlapFactor * GeoPoint{s.lat, s.lon}.distanceNm(GeoPoint{t.lat, t.lon});
}

}  // namespace

ParkPosition::ParkPosition(std::string& standName, StandOptions& standOptions, const StandPlace& place,
                           double radiusMetres, bool isCargo, bool isRamp, bool isHeli)
    : options(std::move(standOptions)),
      name(std::move(standName)),
      lat(place.lat),
      lon(place.lon),
      heading(place.heading),
      radius(radiusMetres * kNmPerMetre),
      cargo(isCargo),
      ramp(isRamp),
      heli(isHeli) {
  standOptions.clear();
  standName.clear();
  overlapping.reserve(kOverlapRoom);
}

void lf_addParkPosition(std::vector<ParkPosition>& stands, std::string& name, StandOptions& options,
                        const StandPlace& place, double radiusMetres, bool cargo, bool ramp, bool heli) {
  stands.emplace_back(name, options, place, radiusMetres, cargo, ramp, heli);
}

void lf_markOverlappingStands(std::vector<ParkPosition>& stands) {
  // The stands with a finite latitude and radius, by latitude: each stand is held only against
  // those whose latitude the bound leaves possible. The others (never met in a sound file) are
  // held against every stand, as is every stand against them.
  std::vector<std::size_t> byLatitude;
  std::vector<std::size_t> unusual;
  double maxRadius = 0;
  for (std::size_t i = 0; i < stands.size(); ++i) {
    if (lf_ordinaryStand(stands[i])) {
      byLatitude.push_back(i);
      maxRadius = std::max(maxRadius, stands[i].radius);
    } else {
      unusual.push_back(i);
    }
  }
  std::sort(byLatitude.begin(), byLatitude.end(),
            [&](std::size_t a, std::size_t b) { return stands[a].lat < stands[b].lat; });
  std::vector<double> latitudes;
  latitudes.reserve(byLatitude.size());
  for (const std::size_t i : byLatitude) latitudes.push_back(stands[i].lat);
  std::vector<double> rootCos;
  rootCos.reserve(stands.size());
  for (const ParkPosition& s : stands) rootCos.push_back(lf_rootCosLatitude(s));
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < stands.size(); ++i) {
    ParkPosition& s = stands[i];
    found.clear();
    const auto test = [&](std::size_t j) {
      if (lf_overlap(s, stands[j], rootCos[i], rootCos[j])) found.push_back(j);
    };
    if (lf_ordinaryStand(s)) {
      const double reach =
          ((s.radius + maxRadius) * kBoundMargin + kBoundSlackNm) / (kNmPerDegreeLatitude * kOverlapFactor);
      if (reach >= 0) {
        const double margin = reach * kWindowMargin + kWindowSlackDegrees;
        const auto from = std::lower_bound(latitudes.begin(), latitudes.end(), s.lat - margin);
        const auto to = std::upper_bound(from, latitudes.end(), s.lat + margin);
        for (auto it = from; it != to; ++it) test(byLatitude[static_cast<std::size_t>(it - latitudes.begin())]);
      }
      for (const std::size_t j : unusual) test(j);
    } else {
      for (std::size_t j = 0; j < stands.size(); ++j) test(j);
    }
    std::sort(found.begin(), found.end());  // in list order, as a walk of the whole list finds them
    for (const std::size_t j : found) s.overlapping.push_back(stands[j].id);
    s.overlapping.shrink_to_fit();
  }
}

void lf_numberStands(std::vector<ParkPosition>& stands) {
  for (std::size_t k = 0; k < stands.size(); ++k) stands[k].id = static_cast<std::int32_t>(k + 1);
}

}  // namespace kvt
