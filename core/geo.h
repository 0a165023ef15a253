#pragma once
// Great-circle geodesy on a sphere on which one minute of arc is one nautical mile.
// Pure functions; angles in radians unless a name says degrees. No result is NaN for
// finite input positions.
#include <string>

namespace kvt {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;
inline constexpr double kEarthDiameterNm = 6875.493541569878;  // 21600 / pi
inline constexpr double kFeetPerNm = 6076.11549;
inline constexpr double kRadiansPerFoot = 4.787404208238998e-08;
inline constexpr double kMetresPerDegreeLat = 111132.95;

struct GeoPoint {
  double lat = 0.0;  // degrees, north positive
  double lon = 0.0;  // degrees, east positive

  // Haversine distance in nautical miles.
  double distanceNm(const GeoPoint& other) const;
  // Initial great-circle bearing towards other, in [0, 2pi).
  double initialBearing(const GeoPoint& other) const;
};

// The free forms of the two members.
inline double distanceNm(const GeoPoint& a, const GeoPoint& b) { return a.distanceNm(b); }
inline double initialBearing(const GeoPoint& from, const GeoPoint& to) { return from.initialBearing(to); }

// The point reached from position along bearing (radians) after distanceFeet; longitude in
// [-180, 180].
GeoPoint gf_destinationPoint(const GeoPoint& position, double bearing, double distanceFeet);

// Signed turn from heading a to heading b (both in [0, 2pi)); exactly pi apart is +pi from
// the smaller to the larger heading, -pi the other way; equal or NaN gives 0.
double gf_angleDiff(double a, double b);

// A quadratic ground path in a local flat frame (metres) around an origin.
struct GroundCurve {
  // First: whether there is a curve at all is what is read most often.
  double controlEast = 0.0;
  double controlNorth = 0.0;  // NaN in either control coordinate: no curve
  double originLat = 0.0;
  double originLon = 0.0;
  double startTime = 0.0;
  double endNorth = 0.0;
  double endEast = 0.0;
  double endTime = 0.0;

  // Position and heading (radians in [0, 2pi)) at time. False, outputs untouched, when there is
  // no curve, the interval is empty, time lies outside it, or the result is not finite.
  bool pointAt(double time, GeoPoint& position, double& heading) const;
};

inline bool pointAt(const GroundCurve& curve, double time, GeoPoint& position, double& heading) {
  return curve.pointAt(time, position, heading);
}

// False inside the "no position yet" box 0 <= lat <= 0.0009, 0 <= lon <= 0.05, and for
// coordinates that are not finite.
bool gf_isValidPosition(const GeoPoint& point);
inline bool gf_isValidPosition(double lat, double lon) { return gf_isValidPosition(GeoPoint{lat, lon}); }

// "{:.6f},{:.6f}" latitude first.
std::string gf_latLonText(const GeoPoint& point);
inline std::string gf_latLonText(double lat, double lon) { return gf_latLonText(GeoPoint{lat, lon}); }

}  // namespace kvt
