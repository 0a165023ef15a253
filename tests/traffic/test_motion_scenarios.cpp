// End-to-end scenarios of the air motion in the stepped world where the geometry is hard: flights
// over and near a pole, where the meridians meet and the true heading of a straight flight swings
// round. Every scenario checks the invariants of every tick (EngineWatch).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/geo.h"
#include "tests/support/stepped_checks.h"
#include "tests/support/stepped_world.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt::test {
namespace {

constexpr double kPoleUserLat = 89.8;  // the user parked 12 nm from the north pole
constexpr double kCruiseFt = 35000;
constexpr double kCruiseKt = 480;

// A flight straight along the great circle from the point at the initial bearing, one script
// point per traffic line, each with the great circle's own track there.
ScriptFlight lf_greatCircle(std::uint32_t hex, const std::string& callsign, GeoPoint from, double bearingDeg,
                            double seconds) {
  ScriptFlight f;
  f.hexId = HexId{hex};
  f.callsign = callsign;
  f.type = "B77W";
  f.registration = "HB-" + callsign.substr(0, 3);
  f.origin = "ENGM";
  f.destination = "PANC";
  auto at = [&](double t) {
    return gf_destinationPoint(from, bearingDeg * kDegToRad, kCruiseKt * t / 3600.0 * kFeetPerNm);
  };
  for (double t = 0; t <= seconds + 1e-9; t += f.every) {
    const GeoPoint p = at(t);
    const GeoPoint q = at(t + 1);
    ScriptPoint s{t, p.lat, p.lon, kCruiseFt, kCruiseKt, p.initialBearing(q) * kRadToDeg, 0};
    f.points.push_back(s);
  }
  return f;
}

// A flight straight north for the seconds, then turning right at the rate (deg/s) for the
// seconds: each line's leg a short great circle, its track turned on by the rate.
ScriptFlight lf_turning(std::uint32_t hex, const std::string& callsign, GeoPoint from, double straightS,
                        double rateDegPerS, double turnS) {
  ScriptFlight f = lf_greatCircle(hex, callsign, from, 0.0, straightS);
  ScriptPoint p = f.points.back();
  const double feetPerLine = kCruiseKt * f.every / 3600.0 * kFeetPerNm;
  for (double t = f.every; t <= turnS + 1e-9; t += f.every) {
    const GeoPoint a{p.latitude, p.longitude};
    const GeoPoint b = gf_destinationPoint(a, p.trackDeg * kDegToRad, feetPerLine);
    double track = (b.initialBearing(a) + kPi) * kRadToDeg + rateDegPerS * f.every;
    track = std::fmod(track, 360.0);
    p = ScriptPoint{straightS + t, b.lat, b.lon, kCruiseFt, kCruiseKt, track, 0};
    f.points.push_back(p);
  }
  return f;
}

SteppedConfig lf_polarWorld(double userLat = kPoleUserLat, double userLon = 0) {
  SteppedConfig c;
  c.userLatitude = userLat;
  c.userLongitude = userLon;
  c.parkLatitude = userLat;
  c.parkLongitude = userLon;
  return c;
}

// What a polar flight showed: the closest it came to the pole and how far its heading strayed from
// the direction it moved in.
struct PolarTrack {
  double closestToPoleNm = 1e9;
  double worstHeadingOffDeg = 0;
  bool seen = false;
};

class MotionScenario : public ::testing::Test {
 protected:
  void expectClean() {
    for (const std::string& f : watch.faults) ADD_FAILURE() << f;
  }
  PolarTrack fly(SteppedWorld& world, std::uint32_t hex, double seconds) {
    PolarTrack track;
    GeoPoint last{};
    bool haveLast = false;
    world.run(seconds, [&](SteppedWorld& w) {
      watch.check(w);
      const LiveAircraft* a = gf_findLiveByHexId(HexId{hex});
      if (a == nullptr || a->objectState != AiObjectState::InSimulator || a->onGround) {
        haveLast = false;
        return;
      }
      track.seen = true;
      const GeoPoint at = a->at();
      track.closestToPoleNm = std::min(track.closestToPoleNm, at.distanceNm(GeoPoint{90, 0}));
      // The direction of the last tick's move, where the move is long enough to give one.
      if (haveLast && last.distanceNm(at) > 1.0 / 1852.0) {
        // The direction of the move at its end: the great circle's bearing there.
        double moved = at.initialBearing(last) + kPi;
        if (moved >= kTwoPi) moved -= kTwoPi;
        track.worstHeadingOffDeg =
            std::max(track.worstHeadingOffDeg, std::fabs(gf_angleDiff(moved, a->position.heading)) * kRadToDeg);
      }
      last = at;
      haveLast = true;
    });
    return track;
  }
  EngineWatch watch;
};

// A cruise of 54 nm straight over the north pole: from the far side of the pole at 24 nm out along
// the 180th meridian, over the pole and down the prime meridian. Its true heading swings from north
// to south at the pole, which is no turn: the aircraft flies on without turning, points where it
// moves and passes over the pole, not round it.
TEST_F(MotionScenario, FlightOverThePoleFliesStraightThrough) {
  SteppedWorld world(lf_polarWorld());
  world.addFlight(lf_greatCircle(4100001, "FIN1PL", GeoPoint{89.6, 180.0}, 0.0, 400));
  const PolarTrack track = fly(world, 4100001, 470);
  expectClean();
  ASSERT_TRUE(track.seen);
  EXPECT_LT(track.closestToPoleNm, 0.1) << "over the pole";
  EXPECT_LT(track.worstHeadingOffDeg, 2.0) << "the nose along the flight path";
  EXPECT_LT(watch.steepestTurnDegPerS, 0.5);
}

// The same 1.5 nm beside the pole: the true heading swings through 180 degrees within a minute,
// still with no turn of the aircraft.
TEST_F(MotionScenario, FlightBesideThePoleFliesStraightPast) {
  SteppedWorld world(lf_polarWorld());
  const double offsetDeg = std::asin(1.5 / 24.0) * kRadToDeg;
  world.addFlight(lf_greatCircle(4100002, "FIN2PL", GeoPoint{89.6, 180.0}, offsetDeg, 400));
  const PolarTrack track = fly(world, 4100002, 470);
  expectClean();
  ASSERT_TRUE(track.seen);
  EXPECT_NEAR(track.closestToPoleNm, 1.5, 0.1) << "past the pole on the great circle";
  EXPECT_LT(track.worstHeadingOffDeg, 2.0);
  EXPECT_LT(watch.steepestTurnDegPerS, 0.5);
}

// A turn of one degree a second across the latitude from which the legs are flown on their great
// circles (80 degrees): the turn is flown at its rate on both sides, with no jolt where the motion
// changes its form.
TEST_F(MotionScenario, TurnAcrossThePolarLatitudesKeepsItsRate) {
  SteppedWorld world(lf_polarWorld(80.0, 20.0));
  world.addFlight(lf_turning(4100003, "FIN3PL", GeoPoint{79.9, 20.0}, 60, 1.0, 240));
  const PolarTrack track = fly(world, 4100003, 330);
  expectClean();
  ASSERT_TRUE(track.seen);
  EXPECT_LT(track.worstHeadingOffDeg, 3.0) << "within one leg's turn of the flight path";
  EXPECT_GT(watch.steepestTurnDegPerS, 0.8) << "the turn is flown";
  EXPECT_LT(watch.steepestTurnDegPerS, 1.3);
}

}  // namespace
}  // namespace kvt::test
