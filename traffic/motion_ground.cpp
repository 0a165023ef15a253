// Ground legs: the decisions taken once per leg on the ground (midpoints where the speed
// changes, curves at turns, turning on the spot toward the course), the leg's timing with the
// turn rate scaled to the turn, and the leg's speed, throttle and attitude.
#include <algorithm>
#include <cmath>

#include "airports/park_airports.h"
#include "core/settings_keys.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

namespace {

// Midpoints: a change of speed of more than this over at least this distance gets one.
constexpr double kSpeedChangeKt = 5.0;
constexpr double kSpeedChangeMinNm = 100.0 / kMetresPerNm;
// Turns: up to this the leg goes straight (with a midpoint at a change of speed) ...
constexpr double kStraightTurnDeg = 3.0;
// ... a sharp turn after a long slow leg is first approached in two halves ...
constexpr double kSharpTurnDeg = 45.0;
constexpr double kSharpTurnMinNm = 50.0 / kMetresPerNm;
constexpr double kSharpTurnMaxKt = 43.0;
constexpr std::int32_t kSharpTurnMinTicks = 600;
// ... and up to this a curve is flown.
constexpr double kMaxCurveDeg = 160.0;
// The heading differs from the course by more than this: the aircraft turns toward it.
constexpr double kAlignDeg = 3.0;
// A taxiing aircraft whose reports stop parks when it creeps (5 kt) within 35 m of its last report.
constexpr double kParkCreepKt = 5.0;
constexpr double kParkNearNm = 0.018898488120950324;
// Turn-rate scaling of a leg with a turn.
// Turns up to this (degrees) have their rate eased to fill the leg; larger ones are scaled by their size.
constexpr double kSmallTurnDeg = 45.0;
// At a ratio of leg time to turn time below this, the rate is divided by the ratio alone.
constexpr double kMinRatio = 1.2;
// Above it the easing is capped by the ratio times this over the turn (degrees), and times 30 m over the leg.
constexpr double kRatioPerDeg = 10.0;
constexpr double kCurveMetres = 30.0 / kMetresPerNm;  // 30 m in nautical miles
// A larger turn's rate is scaled by its degrees, counted up to this, over that factor.
constexpr double kBigTurnCapDeg = 90.0;
constexpr double kBigTurnPerFactor = 30.0;
// Turns of kBigTurnCapDeg or more widen the leg's margins to at least this (ticks).
constexpr std::int32_t kWideTurnMargin = 2000;

GeoPoint lf_at(const PositionReport& r) { return GeoPoint{r.latitude, r.longitude}; }

std::int32_t lf_ticksBetween(std::int32_t from, std::int32_t to) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
}

}  // namespace

void LiveAircraft::insertMidpoint() {
  const PositionReport& s0 = reports[0];
  const PositionReport& s1 = reports[1];
  PositionReport m = s0;
  m.latitude = (s0.latitude + s1.latitude) / 2;
  m.longitude = (s0.longitude + s1.longitude) / 2;
  m.groundSpeed = (s0.groundSpeed + s1.groundSpeed) / 2;
  m.altitude = (s0.altitude + s1.altitude) / 2;
  m.dueTick = gf_tickAfter(s0.dueTick, lf_ticksBetween(s0.dueTick, s1.dueTick) / 2);
  m.airborne = m.altitude > 0;
  if (!m.airborne) m.altitude = 0;
  m.hold = false;
  reports.insert(1, m);
}

void LiveAircraft::midpointIfSpeedChanges() {
  const PositionReport& s0 = reports[0];
  const PositionReport& s1 = reports[1];
  if (s0.groundSpeed == 0 && s1.groundSpeed == 0) return;
  if (std::fabs(s0.groundSpeed - s1.groundSpeed) > kSpeedChangeKt &&
      lf_at(s0).distanceNm(lf_at(s1)) >= kSpeedChangeMinNm)
    insertMidpoint();
}

void LiveAircraft::makeGroundCurve() {
  PositionReport& s2 = reports[2];
  if (s2.groundSpeed == 0) s2.groundSpeed = (reports[0].groundSpeed + reports[1].groundSpeed) / 2;
  const double lat0 = position.latitude;
  const double lon0 = position.longitude;
  const double eastPerDegree = kMetresPerDegreeLat * std::cos(lat0 * kDegToRad);
  const PositionReport& s1 = reports[1];
  groundCurve.originLat = lat0;
  groundCurve.originLon = lon0;
  groundCurve.startTime = 0;
  groundCurve.endTime = 1;
  groundCurve.controlNorth = (s1.latitude - lat0) * kMetresPerDegreeLat;
  groundCurve.controlEast = (s1.longitude - lon0) * eastPerDegree;
  groundCurve.endNorth = (s2.latitude - lat0) * kMetresPerDegreeLat;
  groundCurve.endEast = (s2.longitude - lon0) * eastPerDegree;
  curveParameter = 0;
  reports.erase(1, 2);
}

void LiveAircraft::groundLeg() {
  const LiveState s = liveState;
  if (s == LiveState::PushBack) pushBackLeg();
  if (s == LiveState::Parked) parkedLeg();
  const bool taxiLike = s == LiveState::Taxi || s == LiveState::TakeOff || s == LiveState::Airborne ||
                        s == LiveState::Parking || s == LiveState::New;
  if (taxiLike && !reports[1].hold) {
    if (reports.size() >= 3) {
      if (reports[2].hold) {
        midpointIfSpeedChanges();
      } else {
        const double d = std::fabs(turnToNext()) * kRadToDeg;
        const double d01 = lf_at(reports[0]).distanceNm(lf_at(reports[1]));
        if (d <= kStraightTurnDeg) {
          midpointIfSpeedChanges();
        } else if (d > kSharpTurnDeg && d01 > kSharpTurnMinNm && reports[0].groundSpeed <= kSharpTurnMaxKt &&
                   lf_ticksBetween(reports[0].dueTick, reports[1].dueTick) >= kSharpTurnMinTicks) {
          insertMidpoint();
        } else if (d <= kMaxCurveDeg &&
                   (reports[0].latitude != reports[2].latitude || reports[0].longitude != reports[2].longitude)) {
          makeGroundCurve();
          curveTurn = d;
        } else {
          midpointIfSpeedChanges();
        }
      }
    } else if (extrapolationCount <= 0) {
      midpointIfSpeedChanges();
    }
    if (hasCurve()) {
      alignHeading = false;
    } else {
      groundTurn = std::fabs(gf_angleDiff(position.heading, referenceHeading)) * kRadToDeg;
      alignHeading = groundTurn > kAlignDeg;
    }
  }
  if (reports.back().hold && liveState == LiveState::Taxi && g_parkingActive.load()) {
    // An aircraft that has just left a stand does not park again at once, unless it is towed.
    const bool justLeft = previousState == LiveState::Parked || previousState == LiveState::PushBack ||
                          previousState == LiveState::EnginesStarting;
    if (towed || !justLeft) {
      if (extrapolationCount > 0) {
        parkAtNearestStand(landing.justLanded);
      } else if (reports[1].groundSpeed <= kParkCreepKt && at().distanceNm(lf_at(reports.back())) <= kParkNearNm) {
        parkAtNearestStand(false);
      }
    }
  }
  groundLegTiming();
}

void LiveAircraft::groundLegTiming() {
  const PositionReport& s0 = reports[0];
  PositionReport& s1 = reports[1];
  const std::int32_t now = gf_now();
  if (s1.hold) {
    const std::int64_t span = std::max(kMinLegTicks, lf_ticksBetween(s0.dueTick, s1.dueTick));
    const std::int64_t d = lf_ticksBetween(now, s0.dueTick) + span;
    const std::int64_t n = std::max<std::int64_t>(kMinLegTicks, d);
    std::int64_t rel = n;
    if (extrapolationCount <= 0) {
      const std::int64_t base = lf_ticksBetween(now, s1.dueTick);
      rel = std::clamp<std::int64_t>(rel, base - earlyMargin, base + lateMargin);
    }
    if (rel < 0) rel = 0;
    s1.dueTick = gf_tickAfter(now, rel);
    return;
  }
  motionValues[kWorkingTurnRate] = motion(kBaseTurnRate);
  const double distance = lf_at(s0).distanceNm(lf_at(s1));
  const std::int64_t t = gf_legTicks(distance * kTicksPerHour / legAverageSpeed());
  if (hasCurve() || alignHeading) {
    const double f = alignHeading ? groundTurn : curveTurn;
    const double perSecond = motion(kWorkingTurnRate) * 100.0;
    const double g = std::max(1.0, std::round(f / perSecond));
    if (f != 0 && distance > 0) {
      const double r = static_cast<double>(t) / g;
      double& rate = motionValues[kWorkingTurnRate];
      if (f <= kSmallTurnDeg) {
        if (r >= kMinRatio) {
          const double c = std::min({r * kRatioPerDeg / f, r * kCurveMetres / distance, r});
          if (c != 0) rate /= c;
        } else if (r != 0) {
          rate /= r;
        }
      } else {
        rate *= std::min(r, std::min(f, kBigTurnCapDeg) / kBigTurnPerFactor);
        if (f >= kBigTurnCapDeg) {
          earlyMargin = std::max(earlyMargin, kWideTurnMargin);
          lateMargin = std::max(lateMargin, kWideTurnMargin);
        }
      }
    }
  }
  retimeNextReport(t);
}

void LiveAircraft::groundLegSpeed() {
  if (liveState == LiveState::Airborne || liveState == LiveState::Parked) {
    setState(LiveState::Taxi);
  } else if (departing) {
    throttleWhileDeparting();
  } else if (landing.rollingOut) {
    rollout();
  } else {
    setThrottle(category == kCategoryRotorcraft ? 4 : 0);
  }
  if (!landing.rollingOut && !departing) relaxMargins();
  if (flareStage == 0 && liveState != LiveState::TakeOff) {
    position.pitch = staticPitch;
    pitchStep = 0;
    position.bank = 0;
    bankStep = 0;
  }
  if (hasCurve()) curveStep = 1.0 / static_cast<double>(ticksToNext());
  legSpeed = reports[1].groundSpeed * (liveState == LiveState::PushBack ? -1.0 : 1.0);
  if (departing && liveState != LiveState::TakeOff && reports[0].groundSpeed >= kTakeOffRollKt) takeOffDecision();
}

}  // namespace kvt
