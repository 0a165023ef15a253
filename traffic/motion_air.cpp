// The motion along the reports: legs from the report just reached to the next one, re-timed to
// a plausible speed, with per-tick steps of position, heading, pitch, bank and altitude; the air
// legs and the per-tick move. Ground legs are in motion_ground.cpp.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/log.h"
#include "links/rt_qnh.h"
#include "links/rt_state.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

namespace {

// Per category 0..5, degrees: maximum bank, roll rate per tick, pitch rate per tick.
constexpr std::array<double, kCategoryCount> kMaxBankDeg{40, 35, 30, 20, 90, 75};
constexpr std::array<double, kCategoryCount> kMaxRollRateDeg{0.035, 0.0275, 0.02, 0.015, 0.1, 0.06};
constexpr std::array<double, kCategoryCount> kMaxPitchRateDeg{0.01, 0.0085, 0.0075, 0.005, 0.03, 0.03};

// Target pitch: 3 deg nose up in level flight, 2.2 deg more per 600 ft/min of (halved) descent.
constexpr double kLevelPitchDeg = -3.0;
constexpr double kPitchPer600FpmDeg = 2.2;
// Descents steeper than this and climbs steeper than that pitch no further (feet a minute).
constexpr double kMaxDescentForPitchFpm = -3000.0;
constexpr double kMaxClimbForPitchFpm = 2400.0;
// Climb floor below this height above ground (feet per tick).
constexpr double kLowClimbFloorHeightFt = 1000.0;
constexpr double kLowClimbFloor = 0.2;
// Approach: reports level at the same altitude this low fly down at the descent rate.
constexpr double kApproachLevelHeightFt = 1000.0;
// ... when their two vertical speeds sum to no more than this (feet a minute).
constexpr double kApproachLevelVsFpm = 100.0;
// A reported heading is steered by below this height above ground, and below that on approach (feet).
constexpr double kTrustedHeadingBelowFt = 1000.0;
constexpr double kTrustedHeadingApproachBelowFt = 2000.0;
// From this altitude up (feet) the aircraft flies with its high-altitude lights, throttle, gear and flaps.
constexpr double kHighLightsFromFt = 10000.0;
// Below these heights above ground (feet) an aircraft takes its near-ground configuration.
constexpr double kNearGroundLargeFt = 2050.0;  // categories 1 to 3
constexpr double kNearGroundOtherFt = 625.0;
// Landing descent at its gentlest (feet a minute), and the one flown near touchdown.
constexpr double kDefaultLandingDescentFpm = -601.0;
constexpr double kTouchdownDescentFpm = -600.0;
// Height above ground (feet) from which the touchdown descent is flown.
constexpr double kNearTouchdownFt = 100.0;
// A QNH above standard pressure steepens the landing descent by this (ft/min per hPa).
constexpr double kQnhDescentFactor = 6.0;
// Speed timing an approach leg to the ground when the report gives none (knots).
constexpr double kAssumedApproachKt = 100.0;
constexpr double kFeetPerTickPerFpm = 1.0 / 6000.0;
// Leg margins (ticks) relax by this step at a time, down to the floor.
constexpr std::int32_t kMarginFloor = 1000;
constexpr std::int32_t kMarginRelaxStep = 100;
// An aircraft on the ground this close to its reference heading (degrees) is not turned.
constexpr double kHeadingDeadbandDeg = 0.5;
constexpr double kMaxGroundPitchNoseUp = -0.06981317007977318;  // -4 deg: the flare never lifts further
// Above this latitude (north or south) an air leg is flown along its great circle and its heading
// carried along the meridians, which meet at the pole; below it the plain steps in latitude and
// longitude stay within 2 m of the great circle over a leg of 2 nm, and the meridians
// turn a straight flight's true heading by under 0.2 degrees a leg.
constexpr double kPolarLatitudeDeg = 80.0;
// Climb steps when ground reports hide a climb: tried over 3 to 10 reports.
constexpr std::size_t kFirstAirborneTry = 3;
constexpr std::size_t kLastAirborneTry = 10;
// A hidden climb is flown at least this steep; it is assumed when the queued climbs sum above that (ft/min).
constexpr double kMinHiddenClimbFpm = 601.0;
constexpr double kHiddenClimbSumFpm = 100.0;

std::size_t lf_cat(ModelCategory c) { return static_cast<std::size_t>(c >= 0 && c < kCategoryCount ? c : 2); }

double lf_wrapHeading(double h) {
  if (h > kTwoPi) h -= kTwoPi;
  if (h < 0) h += kTwoPi;
  return h;
}

double lf_lonDelta(double from, double to) {
  double d = to - from;
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

GeoPoint lf_at(const PositionReport& r) { return GeoPoint{r.latitude, r.longitude}; }

double lf_wrapPi(double a) {
  a = std::remainder(a, kTwoPi);
  return a <= -kPi ? a + kTwoPi : a;
}

bool lf_polar(double latitude) { return std::fabs(latitude) > kPolarLatitudeDeg; }

// How far the true heading of a flight straight along the great circle from a to b swings on the
// way (radians, signed): the meridians' convergence, half a turn for a flight over the pole.
double lf_convergence(const GeoPoint& a, const GeoPoint& b) {
  if (a.lat == b.lat && a.lon == b.lon) return 0;
  double final = b.initialBearing(a) + kPi;
  if (final >= kTwoPi) final -= kTwoPi;
  return gf_angleDiff(a.initialBearing(b), final);
}

// The point the share f of the way from a to b along their great circle, by the earth-centred
// unit vectors (exact enough for the short arcs of a leg; any longitude at a pole).
GeoPoint lf_alongGreatCircle(const GeoPoint& a, const GeoPoint& b, double f) {
  auto vec = [](const GeoPoint& p, double v[3]) {
    const double phi = p.lat * kDegToRad;
    const double lambda = p.lon * kDegToRad;
    v[0] = std::cos(phi) * std::cos(lambda);
    v[1] = std::cos(phi) * std::sin(lambda);
    v[2] = std::sin(phi);
  };
  double u[3], w[3], m[3];
  vec(a, u);
  vec(b, w);
  const double dot = std::clamp(u[0] * w[0] + u[1] * w[1] + u[2] * w[2], -1.0, 1.0);
  const double theta = std::acos(dot);
  const double s = std::sin(theta);
  const double ka = s > 1e-12 ? std::sin((1 - f) * theta) / s : 1 - f;
  const double kb = s > 1e-12 ? std::sin(f * theta) / s : f;
  for (int i = 0; i < 3; ++i) m[i] = ka * u[i] + kb * w[i];
  return GeoPoint{std::atan2(m[2], std::hypot(m[0], m[1])) * kRadToDeg, std::atan2(m[1], m[0]) * kRadToDeg};
}

}  // namespace

double gf_maxBank(ModelCategory c) { return kMaxBankDeg[lf_cat(c)] * kDegToRad; }
double gf_maxRollRate(ModelCategory c) { return kMaxRollRateDeg[lf_cat(c)] * kDegToRad; }
double gf_maxPitchRate(ModelCategory c) { return kMaxPitchRateDeg[lf_cat(c)] * kDegToRad; }

double gf_targetPitch(double v) {
  const double w = v < 0 ? std::max(v, kMaxDescentForPitchFpm) * 0.5 : std::min(v, kMaxClimbForPitchFpm);
  return (kLevelPitchDeg - (w / 600.0) * kPitchPer600FpmDeg) * kDegToRad;
}

std::int64_t LiveAircraft::ticksToNext() const {
  const auto d =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(reports[1].dueTick) - static_cast<std::uint32_t>(gf_now()));
  return std::max<std::int64_t>(kMinLegTicks, d);
}

void LiveAircraft::relaxMargins() {
  if (earlyMargin > kMarginFloor) earlyMargin = std::max(kMarginFloor, earlyMargin - kMarginRelaxStep);
  if (lateMargin > kMarginFloor) lateMargin = std::max(kMarginFloor, lateMargin - kMarginRelaxStep);
}

void LiveAircraft::sampleReached() {
  for (;;) {
    while (reports.size() > 1 && !onGround && category != kCategoryRotorcraft && reports[1].hold) reports.erase(1, 2);
    if (reports.size() > 1) break;
    if (!extendStream()) {
      if (liveState != LiveState::Parked) gf_learnSoftOption(*this);
      gf_removeAiAircraft(*this);
      return;
    }
  }
  startNextLeg();
}

void LiveAircraft::startNextLeg() {
  clearCurve();
  {
    PositionReport& s0 = reports[0];
    PositionReport& s1 = reports[1];
    if (!s1.hold && s1.latitude == s0.latitude && s1.longitude == s0.longitude) s1.hold = true;
    if (!s1.hold) referenceHeading = lf_at(s0).initialBearing(lf_at(s1));
  }
  if (onGround) groundLeg();
  else airLegTiming();
  if (reports.size() < 2) return;
  const PositionReport& s1 = reports[1];
  if (s1.hold) {
    latitudeStep = longitudeStep = 0;
    if (!landing.rollingOut && !departing) relaxMargins();
  } else {
    const double n = static_cast<double>(ticksToNext());
    legEndTick = gf_tickAfter(gf_now(), ticksToNext());
    latitudeStep = (s1.latitude - position.latitude) / n;
    longitudeStep = lf_lonDelta(position.longitude, s1.longitude) / n;
    if (onGround) groundLegSpeed();
    else airLeg();
  }
  reports.pop_front();
}

double LiveAircraft::legAverageSpeed() const {
  const PositionReport& s0 = reports[0];
  const PositionReport& s1 = reports[1];
  if (s0.groundSpeed == 0 && s1.groundSpeed == 0) {
    const auto dt =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(s1.dueTick) - static_cast<std::uint32_t>(s0.dueTick));
    const double v = lf_at(s0).distanceNm(lf_at(s1)) * kTicksPerHour / std::max(kMinLegTicks, dt);
    return std::max(1.0, v);
  }
  return (s0.groundSpeed + s1.groundSpeed) / 2.0;
}

void LiveAircraft::retimeNextReport(std::int64_t n) {
  PositionReport& s1 = reports[1];
  const std::int32_t now = gf_now();
  std::int64_t rel = n;
  if (extrapolationCount <= 0) {
    const std::int64_t base =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(s1.dueTick) - static_cast<std::uint32_t>(now));
    rel = std::clamp<std::int64_t>(rel, base - earlyMargin, base + lateMargin);
  }
  if (rel < 0) rel = 0;
  s1.dueTick = gf_tickAfter(now, rel);
}

void LiveAircraft::airLegTiming() {
  const PositionReport& s0 = reports[0];
  const PositionReport& s1 = reports[1];
  if (s1.hold) {
    if (category == kCategoryRotorcraft) groundLegTiming();
    return;
  }
  const double d = lf_at(s0).distanceNm(lf_at(s1));
  double t = d * kTicksPerHour / legAverageSpeed();
  if (approachSet && !s1.airborne) t = d * kTicksPerHour / (s0.groundSpeed > 0 ? s0.groundSpeed : kAssumedApproachKt);
  retimeNextReport(gf_legTicks(t));
}

double LiveAircraft::turnToNext() const {
  if (reports.size() <= 2) return 0;
  return gf_angleDiff(position.heading, lf_at(reports[1]).initialBearing(lf_at(reports[2])));
}

void LiveAircraft::bankFromTurn(double b, double n) {
  const double maxBank = gf_maxBank(category);
  const double target = -std::clamp(b, -maxBank, maxBank);
  const double rate = gf_maxRollRate(category);
  bankStep = std::clamp((target - position.bank) / n, -rate, rate);
}

double LiveAircraft::descentVerticalSpeed() const {
  if (heightAboveGround <= kNearTouchdownFt) return kTouchdownDescentFpm;
  const double mean = (reports[0].verticalSpeed + reports[1].verticalSpeed) / 2.0;
  return std::min(mean - (g_qnh.load() - kStandardQnh) * kQnhDescentFactor, kDefaultLandingDescentFpm);
}

bool LiveAircraft::retimeToAirborne(std::size_t n) {
  if (reports.size() < n || !reports[n - 1].airborne) return false;
  reports.erase(1, n - 1);
  const double t = lf_at(reports[0]).distanceNm(lf_at(reports[1])) * kTicksPerHour / legAverageSpeed();
  retimeNextReport(gf_legTicks(t));
  const double climb = motion(kClimbRateLimit);
  altitudeStep = position.altitude < reports[1].altitude
                     ? std::min((reports[1].altitude - position.altitude) / static_cast<double>(ticksToNext()), climb)
                     : 0.0;
  return true;
}

void LiveAircraft::airLegOnGroundReports() {
  double sum = 0;
  for (std::size_t i = 0; i < reports.size(); ++i) sum += reports[i].verticalSpeed;
  if (!approachSet && sum > kHiddenClimbSumFpm) {
    const std::size_t last = std::min(reports.size() - 1, kLastAirborneTry);
    for (std::size_t n = kFirstAirborneTry; n <= last; ++n) {
      if (retimeToAirborne(n)) {
        setGear(1);
        return;
      }
    }
    PositionReport& s1 = reports[1];
    s1.verticalSpeed = std::max(s1.verticalSpeed, kMinHiddenClimbFpm);
    legVerticalSpeed = s1.verticalSpeed;
    altitudeStep = legVerticalSpeed * kFeetPerTickPerFpm;
    setGear(1);
    return;
  }
  const double v = descentVerticalSpeed();
  reports[1].verticalSpeed = v;
  legVerticalSpeed = v;
  altitudeStep = v * kFeetPerTickPerFpm;
  setGear(1);
}

void LiveAircraft::airLeg() {
  if (liveState != LiveState::TakeOff && liveState != LiveState::Airborne) setState(LiveState::Airborne);
  legSpeed = reports[1].trueAirspeed;
  legVerticalSpeed = reports[1].verticalSpeed;
  const double climb = motion(kClimbRateLimit);
  if (flareStage == 0) {
    const PositionReport& s0 = reports[0];
    PositionReport& s1 = reports[1];
    const double n = static_cast<double>(ticksToNext());
    if (s0.airborne && s1.airborne) {
      if (approachSet) {
        if (s0.altitude == s1.altitude && heightAboveGround <= kApproachLevelHeightFt &&
            s0.verticalSpeed + s1.verticalSpeed <= kApproachLevelVsFpm) {
          const double v = descentVerticalSpeed();
          s1.verticalSpeed = v;
          legVerticalSpeed = v;
          altitudeStep = v * kFeetPerTickPerFpm;
        } else {
          altitudeStep = (s1.altitude - position.altitude) / n;
        }
      } else {
        const double x = (s1.altitude - position.altitude) / n;
        altitudeStep = std::min(x, climb);
        if (heightAboveGround <= kLowClimbFloorHeightFt) altitudeStep = std::min(std::max(x, kLowClimbFloor), climb);
      }
    } else if (s0.airborne && !s1.airborne) {
      if (g_qnh.load() <= kStandardQnh && gf_parkAirportSet()) {
        altitudeStep = (gf_parkAirportAltitudeFt() - position.altitude) / n;
      } else {
        const double v = g_qnh.load() > kStandardQnh ? descentVerticalSpeed() : kDefaultLandingDescentFpm;
        s1.verticalSpeed = v;
        legVerticalSpeed = v;
        altitudeStep = v * kFeetPerTickPerFpm;
      }
      setGear(1);
    } else if (!s0.airborne && s1.airborne) {
      altitudeStep = s1.altitude > position.altitude ? std::min((s1.altitude - position.altitude) / n, climb) : 0.0;
    } else {
      airLegOnGroundReports();
    }
    if (liveState != LiveState::TakeOff) {
      const double rate = gf_maxPitchRate(category);
      pitchStep =
          std::clamp((gf_targetPitch(reports[1].verticalSpeed) - position.pitch) / static_cast<double>(ticksToNext()),
                     -rate, rate);
    }
  }
  const PositionReport& s1 = reports[1];
  const double n = static_cast<double>(ticksToNext());
  const double trustBelow = approachSet ? kTrustedHeadingApproachBelowFt : kTrustedHeadingBelowFt;
  const bool trueHeading =
      s1.trueHeadingTrusted && s1.rollValid && s1.trueHeadingValid && heightAboveGround < trustBelow;
  double b = trueHeading ? gf_angleDiff(position.heading, s1.trueHeading) : turnToNext();
  // Near a pole the heading wanted at S1 is compared with the heading carried there along the
  // great circle: the meridians' swing on the way is no turn (the move adds it tick by tick).
  if (lf_polar(position.latitude) || lf_polar(s1.latitude))
    b = (trueHeading || reports.size() > 2) ? lf_wrapPi(b - lf_convergence(at(), lf_at(s1))) : 0.0;
  headingStep = b / n;
  if (s1.rollValid) bankStep = (s1.roll - position.bank) / n;
  else bankFromTurn(b, n);

  if (reports[0].altitude >= kHighLightsFromFt) {
    if (!highLightsSet) {
      highLightsSet = true;
      lowLightsSet = false;
      setLights(LightSet{1, 1, 0, 0, 0, 0, 1});
      setThrottle(category == kCategoryRotorcraft ? 4 : 3);
      setGear(0);
      setFlaps(0);
    }
    return;
  }
  if (!lowLightsSet) {
    lowLightsSet = true;
    highLightsSet = false;
    setLights(LightSet{1, 1, 1, 1, 1, 1, 1});
  }
  const bool large = category >= kCategoryBuzjet && category <= kCategoryHeavy;
  if (heightAboveGround <= (large ? kNearGroundLargeFt : kNearGroundOtherFt)) configureNearGround();
  else configureEnRoute();
}

void LiveAircraft::turnHeadingToward(double target) {
  const double diff = gf_angleDiff(position.heading, target);
  if (std::fabs(diff) * kRadToDeg <= kHeadingDeadbandDeg) return;
  const double rate = motion(kWorkingTurnRate);
  position.heading = lf_wrapHeading(position.heading + std::clamp(diff, -rate, rate));
}

namespace {

// One tick of an air leg near a pole: along the great circle to the report due, as far as the
// leg's plain steps go in a tick, the heading turned by its step and carried along the meridians.
// The plain steps are kept to what reaches the report from here, so that a leg that leaves the
// polar latitudes goes on to it.
std::int32_t lf_legTicksLeft(const LiveAircraft& a) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a.legEndTick) - static_cast<std::uint32_t>(gf_now()));
}

void lf_greatCircleStep(LiveAircraft& a) {
  const PositionReport& s1 = a.reports.front();
  const double ticks = std::max(1, lf_legTicksLeft(a));
  const GeoPoint from = a.at();
  const GeoPoint to = ticks <= 1 ? lf_at(s1) : lf_alongGreatCircle(from, lf_at(s1), 1.0 / ticks);
  a.position.heading = lf_wrapHeading(a.position.heading + a.headingStep + lf_convergence(from, to));
  a.position.latitude = to.lat;
  a.position.longitude = to.lon;
  const double rest = std::max(1.0, ticks - 1);
  a.latitudeStep = (s1.latitude - to.lat) / rest;
  a.longitudeStep = lf_lonDelta(to.lon, s1.longitude) / rest;
}

}  // namespace

void LiveAircraft::move() {
  const bool steered = liveState == LiveState::PushBack || liveState == LiveState::EnginesStarting ||
                       liveState == LiveState::Taxi || liveState == LiveState::Parking;
  // Near a pole while a leg is under way (before the first leg the aircraft waits where it was placed).
  if (!hasCurve() && !onGround && !steered && (lf_polar(position.latitude) || lf_polar(reports.frontKeys().latitude)) &&
      lf_legTicksLeft(*this) >= 1) {
    lf_greatCircleStep(*this);
  } else if (!hasCurve()) {
    switch (liveState) {
      case LiveState::PushBack:
      case LiveState::EnginesStarting:
      case LiveState::Taxi:
        if (alignHeading) turnHeadingToward(referenceHeading);
        break;
      case LiveState::Parking: turnHeadingToward(referenceHeading); break;
      default: position.heading = lf_wrapHeading(position.heading + headingStep); break;
    }
    if (liveState != LiveState::EnginesStarting) {
      position.latitude += latitudeStep;
      position.longitude += longitudeStep;
    }
  } else {
    curveParameter = std::min(curveParameter + curveStep, 0.999999);
    GeoPoint p;
    double tangent = 0;
    if (pointAt(groundCurve, curveParameter, p, tangent)) {
      position.latitude = p.lat;
      position.longitude = p.lon;
      if (liveState == LiveState::PushBack) tangent = lf_wrapHeading(tangent + kPi);
      turnHeadingToward(tangent);
    } else {
      // Once per leg; the leg then goes on straight.
      if (!curveErrorLogged)
        gf_logLine(fmt::format("{} error in curve at index: {:.2F}", identity.callsign, curveParameter));
      curveErrorLogged = true;
      position.latitude += latitudeStep;
      position.longitude += longitudeStep;
    }
  }
  if (liveState == LiveState::TakeOff) {
    takeOffMotion();
  } else {
    landingFlare();
    if (derotating) {
      position.pitch += pitchStep;
      if (position.pitch > staticPitch) {
        position.pitch = staticPitch;
        pitchStep = 0;
        position.bank = 0;
        bankStep = 0;
        derotating = false;
        flareStage = 0;
      }
      position.bank += bankStep;
    } else if (flareStage != 0) {
      position.bank += bankStep;
      position.altitude += altitudeStep;
      position.pitch = std::max(position.pitch + pitchStep, kMaxGroundPitchNoseUp);
    } else if (onGround) {
      position.pitch = staticPitch;
      position.bank = 0;
    } else {
      position.bank += bankStep;
      position.altitude += altitudeStep;
      position.pitch += pitchStep;
    }
  }
  if (position.longitude > 180) position.longitude -= 360;
  if (position.longitude < -180) position.longitude += 360;
}

}  // namespace kvt
