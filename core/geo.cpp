// Geodesy.
#include "core/geo.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace kvt {

namespace {

// The "no position yet" box around latitude 0, longitude 0.
constexpr double kMissingLatMax = 0.0009;
constexpr double kMissingLonMax = 0.05;
// Below this |cos(latitude)| the east offset of a curve cannot be turned into longitude.
constexpr double kMinCosLat = 1e-12;

// Rounding can push a sine slightly past 1 or -1, where asin would give NaN.
double lf_clampUnit(double v) { return std::clamp(v, -1.0, 1.0); }

}  // namespace

double GeoPoint::distanceNm(const GeoPoint& other) const {
  double phi1 = lat * kDegToRad;
  double phi2 = other.lat * kDegToRad;
  double dPhi = std::sin((phi1 - phi2) / 2.0);
  double dLambda = std::sin((lon * kDegToRad - other.lon * kDegToRad) / 2.0);
  double h = dPhi * dPhi + std::cos(phi2) * std::cos(phi1) * dLambda * dLambda;
  // Rounding can push h just past 1 for (nearly) antipodal points: asin would give NaN.
  h = std::clamp(h, 0.0, 1.0);
  // asin gives half the central angle, hence the diameter: points one degree of latitude apart
  // give 0.0087266 * 6875.49, or 60 nm.
  return kEarthDiameterNm * std::asin(std::sqrt(h));
}

double GeoPoint::initialBearing(const GeoPoint& other) const {
  double phi1 = lat * kDegToRad;
  double phi2 = other.lat * kDegToRad;
  double dLambda = (other.lon - lon) * kDegToRad;
  double theta = std::atan2(std::sin(dLambda) * std::cos(phi2),
                            std::sin(phi2) * std::cos(phi1) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda));
  // atan2 gives -pi to pi, so due west, -pi/2, becomes 3pi/2. A tiny negative angle can round to
  // exactly 2pi here, which the next line brings back to 0.
  if (theta < 0.0) theta += kTwoPi;
  if (theta >= kTwoPi) theta -= kTwoPi;
  return theta;
}

GeoPoint gf_destinationPoint(const GeoPoint& position, double bearing, double distanceFeet) {
  double delta = distanceFeet * kRadiansPerFoot;
  double phi1 = position.lat * kDegToRad;
  double lambda1 = position.lon * kDegToRad;
  double phi2 =
      std::asin(lf_clampUnit(std::cos(bearing) * std::cos(phi1) * std::sin(delta) + std::sin(phi1) * std::cos(delta)));
  double lambda = lambda1 + std::atan2(std::sin(bearing) * std::sin(delta) * std::cos(phi1),
                                       std::cos(delta) - std::sin(phi2) * std::sin(phi1));
  // fmod keeps the sign of its first argument, so the result may still need one turn: 190 degrees
  // stays 190 and is then reduced to -170, while -190 becomes 170 at once.
  double lambdaN = kPi - std::fmod(kPi - lambda, kTwoPi);
  if (lambdaN < -kPi) {
    lambdaN += kTwoPi;
  } else if (lambdaN > kPi) {
    lambdaN -= kTwoPi;
  }
  return GeoPoint{phi2 * kRadToDeg, lambdaN * kRadToDeg};
}

double gf_angleDiff(double a, double b) {
  if (b > a) {
    double d = b - a;
    return d > kPi ? d - kTwoPi : d;
  }
  // The swapped call takes the first branch, so the recursion is one level deep. From 350 to 10
  // degrees it computes 340 - 360 = -20, negated to a right turn of 20.
  if (a > b) return -gf_angleDiff(b, a);
  return 0.0;  // equal, or a NaN (every comparison false)
}

bool GroundCurve::pointAt(double time, GeoPoint& position, double& heading) const {
  if (std::isnan(controlEast) || std::isnan(controlNorth)) return false;
  if (!(endTime > startTime)) return false;  // empty interval: s would be 0/0
  // The negated form also rejects a NaN time, for which both comparisons are false.
  if (!(time >= startTime && time <= endTime)) return false;
  double s = (time - startTime) / (endTime - startTime);
  if (!std::isfinite(s) || s < 0.0 || s > 1.0) return false;
  // A quadratic Bezier curve whose start point is the origin (0, 0), so the start's term drops
  // out.
  double x = 2.0 * (1.0 - s) * s * controlEast + s * s * endEast;
  double y = 2.0 * (1.0 - s) * s * controlNorth + s * s * endNorth;
  // The heading is the direction of the curve's derivative; east comes first in atan2, so 0 is
  // north and angles grow clockwise.
  double h = std::atan2(2.0 * s * (endEast - controlEast) + 2.0 * (1.0 - s) * controlEast,
                        2.0 * s * (endNorth - controlNorth) + 2.0 * (1.0 - s) * controlNorth);
  if (h < 0.0) h += kTwoPi;
  if (h > kTwoPi) h -= kTwoPi;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(h)) return false;
  double latForCos = originLat > 180.0 ? originLat - 360.0 : originLat;
  double cosLat = std::cos(latForCos * kDegToRad);
  if (std::fabs(cosLat) < kMinCosLat) return false;
  // A degree of longitude shrinks with cos(latitude): at 60 degrees, 111132.95 m east is 2
  // degrees.
  GeoPoint result{originLat + y / kMetresPerDegreeLat, originLon + x / (cosLat * kMetresPerDegreeLat)};
  if (!std::isfinite(result.lat) || !std::isfinite(result.lon)) return false;
  position = result;
  heading = h;
  return true;
}

bool gf_isValidPosition(const GeoPoint& point) {
  // This must come before the box test, whose comparisons are all false for a NaN, which would
  // then count as valid.
  if (!std::isfinite(point.lat) || !std::isfinite(point.lon)) return false;
  bool missing = point.lat >= 0.0 && point.lat <= kMissingLatMax && point.lon >= 0.0 && point.lon <= kMissingLonMax;
  return !missing;
}

// fmt ignores the locale here, so the decimal sign is a point and cannot be confused with the
// separating comma.
std::string gf_latLonText(const GeoPoint& point) { return fmt::format("{:.6f},{:.6f}", point.lat, point.lon); }

}  // namespace kvt
