/*
 * Checks the navigation maths on a spherical earth: distances, bearings, destination points, turns
 * between headings, positions along a ground curve and the test for a usable position. Points are
 * in degrees, while bearings and headings are in radians clockwise from north. Expected values are
 * mostly ones that can be worked out by hand, and the edge cases look at the date line, the poles,
 * opposite points of the globe and NaN input.
 */
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "core/geo.h"

namespace kvt {
namespace {

constexpr double kTol = 1e-9;

double lf_deg(double d) { return d * kDegToRad; }

TEST(Geodesy, DistancesAgainstKnownValues) {
  struct Case {
    GeoPoint a, b;
    double nm;
    double tol;
  };
  // One degree of a great circle is 60 nm, so a minute of arc is 1 nm, a quarter circle 5400 and a
  // half circle 10800. Opposite points get a wider tolerance, because rounding weighs more there.
  const Case cases[] = {
      {{51.47, -0.4543}, {51.47, -0.4543}, 0.0, kTol},
      {{0, 0}, {1.0 / 60.0, 0}, 1.0, kTol},
      {{0, 0}, {0, 1.0 / 60.0}, 1.0, kTol},
      {{0, 0}, {0, 180}, 10800.0, 1e-6},
      {{90, 0}, {-90, 0}, 10800.0, 1e-6},
      {{45, 10}, {-45, -170}, 10800.0, 1e-6},
      {{0, 0}, {0, 90}, 5400.0, 1e-6},
      // London Heathrow to New York JFK: about 2999 nm on this sphere.
      {{51.4700, -0.4543}, {40.6413, -73.7781}, 2991.0, 10.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.a.distanceNm(c.b), c.nm, c.tol) << c.a.lat << "," << c.a.lon;
    // The free function and the member must agree, and swapping the points must not change the
    // distance.
    EXPECT_NEAR(distanceNm(c.b, c.a), c.nm, c.tol);
  }
}

TEST(Geodesy, NearAntipodalPairsNeverGiveNaN) {
  std::mt19937 engine(12345);
  std::uniform_real_distribution<double> lat(-90.0, 90.0), lon(-180.0, 180.0), jitter(-1e-9, 1e-9);
  for (int i = 0; i < 20000; ++i) {
    GeoPoint a{lat(engine), lon(engine)};
    // The opposite point mirrors the latitude and turns the longitude by 180 degrees, with the
    // sign chosen to stay in range: 30 becomes -150. The jitter then lands just beside it, where
    // rounding can push the argument of an arcsine or arccosine past 1 and yield NaN.
    GeoPoint b{-a.lat + jitter(engine), a.lon + (a.lon > 0 ? -180.0 : 180.0) + jitter(engine)};
    double d = a.distanceNm(b);
    ASSERT_FALSE(std::isnan(d)) << a.lat << "," << a.lon;
    EXPECT_NEAR(d, 10800.0, 1e-3);
    double bearing = a.initialBearing(b);
    // Written as two comparisons so that a NaN bearing fails as well.
    ASSERT_TRUE(bearing >= 0.0 && bearing < kTwoPi);
  }
}

TEST(Geodesy, InitialBearings) {
  struct Case {
    GeoPoint a, b;
    double bearing;
  };
  // Bearings run from 0 up to, but not including, a full turn, so west is 3 * pi / 2 and not -pi /
  // 2.
  const Case cases[] = {
      {{0, 0}, {0, 1}, kPi / 2}, {{0, 0}, {0, -1}, 3 * kPi / 2},     {{0, 0}, {1, 0}, 0.0},
      {{0, 0}, {-1, 0}, kPi},    {{0, 179.5}, {0, -179.5}, kPi / 2},  // east over the date line
  };
  for (const Case& c : cases) EXPECT_NEAR(c.a.initialBearing(c.b), c.bearing, kTol);
}

TEST(Geodesy, DestinationPoint) {
  // Radians per foot times the earth's radius in nm gives nm per foot; the inverse turns nm into
  // the feet that the function takes.
  const double feetPerNm = 1.0 / (kRadiansPerFoot * kEarthDiameterNm / 2.0);
  // 60 nm is one degree: 179.9 + 1 = 180.9, which must come back wrapped as -179.1.
  GeoPoint east = gf_destinationPoint({0, 179.9}, kPi / 2, 60 * feetPerNm);
  EXPECT_NEAR(east.lat, 0.0, 1e-9);
  EXPECT_NEAR(east.lon, -179.1, 1e-3);
  GeoPoint north = gf_destinationPoint({10, 20}, 0.0, 60 * feetPerNm);
  EXPECT_NEAR(north.lat, 11.0, 1e-3);
  EXPECT_NEAR(north.lon, 20.0, 1e-9);
  GeoPoint same = gf_destinationPoint({51.5, -0.5}, 1.0, 0.0);
  EXPECT_NEAR(same.lat, 51.5, kTol);
  EXPECT_NEAR(same.lon, -0.5, kTol);
  // Two degrees north from 89.99 runs over the pole, so the latitude has to come down again on the
  // far side instead of passing 90.
  GeoPoint overPole = gf_destinationPoint({89.99, 0}, 0.0, 120 * feetPerNm);
  EXPECT_FALSE(std::isnan(overPole.lat) || std::isnan(overPole.lon));
  EXPECT_LE(overPole.lat, 90.0);
}

TEST(Geodesy, AngleDiff) {
  struct Case {
    double a, b, diff;
  };
  // The result is the turn from a to b, with clockwise positive: 350 to 10 is +20 and not -340.
  // For opposite headings the sign of b - a stays, and a NaN on either side gives 0.
  const Case cases[] = {
      {lf_deg(350), lf_deg(10), lf_deg(20)},
      {lf_deg(10), lf_deg(350), lf_deg(-20)},
      {lf_deg(90), lf_deg(90), 0.0},
      {lf_deg(0), lf_deg(180), kPi},
      {lf_deg(180), lf_deg(0), -kPi},
      {lf_deg(10), lf_deg(100), lf_deg(90)},
      {std::nan(""), 1.0, 0.0},
      {1.0, std::nan(""), 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(gf_angleDiff(c.a, c.b), c.diff, kTol) << c.a << " " << c.b;
}

TEST(Geodesy, GroundCurve) {
  GroundCurve curve{.controlEast = 50.0,
                    .controlNorth = 50.0,
                    .originLat = 51.0,
                    .originLon = -1.0,
                    .startTime = 100.0,
                    .endNorth = 200.0,
                    .endEast = 100.0,
                    .endTime = 110.0};
  GeoPoint p;
  double heading = -1;
  ASSERT_TRUE(curve.pointAt(100.0, p, heading));
  EXPECT_NEAR(p.lat, 51.0, kTol);
  EXPECT_NEAR(p.lon, -1.0, kTol);
  EXPECT_NEAR(heading, kPi / 4, kTol);  // towards the control point
  // The end time itself still belongs to the curve, as does the start time above; 99.9 and 110.1
  // are refused below.
  ASSERT_TRUE(pointAt(curve, 110.0, p, heading));
  EXPECT_NEAR(p.lat, 51.0 + 200.0 / kMetresPerDegreeLat, kTol);
  // A degree of longitude shrinks with the cosine of the latitude, so 100 m east are more degrees
  // than 100 m north would be.
  EXPECT_NEAR(p.lon, -1.0 + 100.0 / (std::cos(lf_deg(51.0)) * kMetresPerDegreeLat), kTol);

  struct Refused {
    GroundCurve curve;
    double time;
  };
  const double nan = std::nan("");
  const Refused refused[] = {
      {curve, 99.9},
      {curve, 110.1},
      {{51.0, -1.0, 100.0, 200.0, 100.0, 110.0, nan, 50.0}, 105.0},
      {{51.0, -1.0, 100.0, 200.0, 100.0, 110.0, 50.0, nan}, 105.0},
      {{51.0, -1.0, 100.0, 200.0, 100.0, 100.0, 50.0, 50.0}, 100.0},  // empty interval
      {curve, nan},
      {{90.0, 0.0, 100.0, 200.0, 100.0, 110.0, 50.0, 50.0}, 105.0},  // at the pole
      {{51.0, -1.0, 100.0, nan, 100.0, 110.0, 50.0, 50.0}, 105.0},
  };
  for (const Refused& r : refused) {
    // Marker values: a refused call must leave both the point and the heading as they were, so a
    // caller keeps its last good position.
    GeoPoint out{7.0, 8.0};
    double h = 9.0;
    EXPECT_FALSE(r.curve.pointAt(r.time, out, h));
    EXPECT_EQ(out.lat, 7.0);
    EXPECT_EQ(out.lon, 8.0);
    EXPECT_EQ(h, 9.0);
  }
}

TEST(Geodesy, ValidPositionsAndText) {
  const double inf = std::numeric_limits<double>::infinity();
  // A small box from 0,0 to the north and east counts as no position, while a point just south of
  // the equator or at longitude 0.051 is accepted. NaN and infinity are refused.
  const std::pair<GeoPoint, bool> cases[] = {
      {{0, 0}, false},    {{0.0005, 0.04}, false}, {{0.0009, 0.05}, false},    {{-0.0001, 0}, true},
      {{0, 0.051}, true}, {{51.47, -0.45}, true},  {{std::nan(""), 1}, false}, {{1, inf}, false},
  };
  for (const auto& [point, valid] : cases) {
    EXPECT_EQ(gf_isValidPosition(point), valid) << point.lat << "," << point.lon;
    EXPECT_EQ(gf_isValidPosition(point.lat, point.lon), valid);
  }
  EXPECT_EQ(gf_latLonText({51.4700001, -0.4543}), "51.470000,-0.454300");
  EXPECT_EQ(gf_latLonText(-1.5, 2.25), "-1.500000,2.250000");
}

}  // namespace
}  // namespace kvt
