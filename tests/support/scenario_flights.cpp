/*
 * Turns nautical-mile offsets from the default user position into coordinates and makes two-point
 * flights. The world interpolates its reports between the points, so a start and an end are
 * enough.
 */
#include "tests/support/scenario_flights.h"

#include <cmath>

namespace kvt::test {

GeoPoint gf_nmFromUser(double northNm, double eastNm) {
  // The cosine is that of the user's latitude, not of the new point's.
  return GeoPoint{kUserLat + northNm / kNmPerDegreeLat,
                  kUserLon + eastNm / (kNmPerDegreeLat * std::cos(kUserLat * kDegToRad))};
}

ScriptFlight gf_straightFlight(std::uint32_t hex, const std::string& callsign, const GeoPoint& from, double altitudeFt,
                               double trackDeg, double speedKt, double t0, double seconds) {
  ScriptFlight f;
  f.hexId = HexId{hex};
  f.callsign = callsign;
  f.type = "A320";
  f.registration = "HB" + callsign;
  ScriptPoint p{t0, from.lat, from.lon, altitudeFt, speedKt, trackDeg, 0};
  f.points.push_back(p);
  ScriptPoint q = gf_pointAfter(p, trackDeg, speedKt, seconds);
  q.t = t0 + seconds;
  q.altitudeFt = altitudeFt;
  q.groundSpeedKt = speedKt;
  q.trackDeg = trackDeg;
  f.points.push_back(q);
  return f;
}

}  // namespace kvt::test
