#include "airports/park_position.h"

#include <utility>

#include <cmath>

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
  for (ParkPosition& s : stands) {
    const GeoPoint sp{s.lat, s.lon};
    for (const ParkPosition& t : stands) {
      if (t.id == s.id) continue;
      // A cheap bound first: centres farther apart (in latitude alone) than the radii cannot overlap.
      if (std::abs(s.lat - t.lat) * kNmPerDegreeLatitude * kOverlapFactor > (s.radius + t.radius) * kBoundMargin)
        continue;
      if (s.radius + t.radius > kOverlapFactor * sp.distanceNm(GeoPoint{t.lat, t.lon})) s.overlapping.push_back(t.id);
    }
    s.overlapping.shrink_to_fit();
  }
}

void lf_numberStands(std::vector<ParkPosition>& stands) {
  for (std::size_t k = 0; k < stands.size(); ++k) stands[k].id = static_cast<std::int32_t>(k + 1);
}

}  // namespace kvt
