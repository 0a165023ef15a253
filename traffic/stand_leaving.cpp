// A live aircraft at its stand: its reports tell when it leaves; it then pulls out forwards or is
// pushed back, starts its engines and waits for a report far enough away to taxi.
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "airports/park_airports.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "links/sim_ids.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/stand_options.h"

namespace kvt {
namespace {

// Reports within this of the stand belong to the aircraft standing there (85 m), twice that
// right after parking (170 m); a parked aircraft reported beyond 200 m is gone from it.
constexpr double kAtStandNm = 0.0458963282937365;
constexpr double kAtStandAfterParkingNm = 2 * kAtStandNm;
constexpr double kLostFromStandNm = 0.10799136069114472;
// Reports closer than 3 m to the last distance are jitter.
constexpr double kStandJitterNm = 0.0016198704103671706;
// Three moves away by a quarter wingspan in total, or one by more than half, start a departure.
constexpr std::int32_t kLeaveMoves = 3;
constexpr double kLeaveShareOfHalfSpan = 0.5;
// A landing followed this soon by a departure from the stand was a tow (heavy, large, business jet).
constexpr double kTowedHeavyTicks = 360000, kTowedLargeTicks = 150000, kTowedBizjetTicks = 90000;
// Reports ahead within this of the stand heading mean a pull-out, else a push-back (degrees).
constexpr double kPullOutWithinDeg = 90;
// The push-back runs 2.5 stand radii behind the stand.
constexpr double kPushBackRadii = 2.5;
// The distance the first report after the push-back is compared with: larger than any, so the
// first report only has to lie 2.75 half wingspans away (nautical miles).
constexpr double kEngineStartFirstDistance = 900;
// Light set while leaving the stand: nav, beacon, taxi and logo.
constexpr LightSet kLeavingLights{1, 1, 0, 1, 0, 1, 0};

GeoPoint lf_at(const PositionReport& r) { return GeoPoint{r.latitude, r.longitude}; }

double lf_wrap(double heading) {
  heading = std::fmod(heading, 2 * kPi);
  return heading < 0 ? heading + 2 * kPi : heading;
}

// The ticks since a parked aircraft's landing: its front report lies one week behind the report
// that keeps it standing.
double lf_ticksSinceParked(std::int32_t frontDue) {
  return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(gf_now()) +
                                                       static_cast<std::uint32_t>(kWeekTicks) -
                                                       static_cast<std::uint32_t>(frontDue)));
}

std::int32_t lf_dueAfter(double distanceNm, double speedKt) {
  return gf_tickAfter(gf_now(), gf_legTicks(std::round(distanceNm / speedKt * kTicksPerHour), 0));
}

}  // namespace

bool LiveAircraft::checkAtStand(PositionReport& r) {
  reportAtStand = true;
  const double a = GeoPoint{standLatitude, standLongitude}.distanceNm(lf_at(r));
  const double radius = previousState == LiveState::Parking ? kAtStandAfterParkingNm : kAtStandNm;
  bool leaves = false;
  if (a <= radius) {
    standTime = lf_systemTime100ns();
    if (atStand.lastStandDistance == 0) {
      atStand.firstStandDistance = atStand.lastStandDistance = a;
      atStand.standMoveCount = 0;
      atStand.leaveStand = false;
      return false;
    }
    if (a >= atStand.lastStandDistance + kStandJitterNm) {
      ++atStand.standMoveCount;
      atStand.lastStandDistance = a;
      const double moved = a - atStand.firstStandDistance;
      leaves = (atStand.standMoveCount >= kLeaveMoves && moved >= kLeaveShareOfHalfSpan * halfWingspan) ||
               moved > halfWingspan;
      if (!leaves) {
        atStand.leaveStand = false;
        return false;
      }
    } else {
      if (a <= atStand.lastStandDistance - kStandJitterNm) atStand.standMoveCount = 0;
      atStand.leaveStand = false;
      return false;
    }
  } else if (liveState == LiveState::Parking) {
    // The parking is given up: the claim ends with it.
    gf_freeStand(*this);
    setState(LiveState::Taxi);
    r.hold = false;
    return true;
  } else if (a <= kLostFromStandNm) {
    leaves = true;
  } else if (objectState == AiObjectState::InSimulator) {
    gf_removeAiAircraft(*this);
    return false;
  } else {
    return true;
  }
  r.hold = false;
  atStand.leaveStand = true;
  if (previousState != LiveState::Parked) {
    confirmAtStand();
    setState(LiveState::Parked);
  }
  return true;
}

void LiveAircraft::confirmAtStand() {
  if (extrapolationCount > 0) {
    if (liveState == LiveState::Parked) {
      if (landing.justLanded) {
        const double t = lf_ticksSinceParked(reports.front().dueTick);
        towed = (category == kCategoryHeavy && t < kTowedHeavyTicks) ||
                (category == kCategoryLarge && t < kTowedLargeTicks) ||
                (category == kCategoryBuzjet && t < kTowedBizjetTicks);
        landing.justLanded = false;
      }
      reports.front().dueTick = gf_tickAfter(gf_now(), 1);
    }
    stopExtrapolating();
  }
  const DaySlot now = g_nowSlot.load();
  if (!identity.airline.empty() && cargoFlight == (cargoStand ? 1 : 0) &&
      lf_addRealOption(standId, *this, true, now, true))
    gf_noteSoftLearnSlot(hexId, now);
  // Only the stand this aircraft holds is freed: a stale stand id never frees another's stand.
  gf_freeStand(*this);
}

void LiveAircraft::parkedLeg() {
  earlyMargin = kStreamEarlyMargin;  // a parked aircraft's legs keep the streaming margins
  lateMargin = departing ? kDepartingLateMargin : kStreamLateMargin;
  if (!atStand.leaveStand) return;
  const GeoPoint stand{standLatitude, standLongitude};
  const double b = std::round(gf_angleDiff(standHeading, stand.initialBearing(lf_at(reports.back()))) * kRadToDeg);
  if (std::fabs(b) < kPullOutWithinDeg) pullOut();
  else pushBack();
}

void LiveAircraft::pullOut() {
  atStand.leaveStand = false;
  extrapolationCount = 0;
  const double speed = motion(kStandSpeed);
  const GeoPoint p =
      gf_destinationPoint(GeoPoint{standLatitude, standLongitude}, standHeading, 2 * halfWingspan * kFeetPerNm);
  reports[0].groundSpeed = speed;
  PositionReport out;
  out.latitude = p.lat;
  out.longitude = p.lon;
  out.groundSpeed = speed;
  out.dueTick = lf_dueAfter(at().distanceNm(p), speed);
  reports.cutToFront();
  reports.push_back(out);
  setState(LiveState::Taxi);
  referenceHeading = position.heading;
  setLights(kLeavingLights);
  sendEvent(SimClientEvent::EngineAutoStart, 0);
  setThrottle(0);
  setFlaps(1);
  if (g_logKey.value())
    gf_logLine(fmt::format("{:8}: {:8} pull out {}", gf_standNameOf(*this), identity.callsign, gf_trafficClockHms()));
}

void LiveAircraft::pushBack() {
  extrapolationCount = 0;
  const double alpha = lf_wrap(standHeading + kPi);
  if (gf_standById(standId) == nullptr) return;
  const ParkPosition& stand = *gf_standById(standId);
  const double speed = motion(kStandSpeed);
  const GeoPoint p = gf_destinationPoint(at(), alpha, kPushBackRadii * stand.radius * kFeetPerNm);
  reports[0].groundSpeed = speed;
  const std::int64_t h = gf_legTicks(std::round(at().distanceNm(p) / speed * kTicksPerHour), 0);
  PositionReport end;
  end.latitude = p.lat;
  end.longitude = p.lon;
  end.groundSpeed = speed;
  end.dueTick = gf_tickAfter(gf_now(), h);
  referenceHeading = position.heading;
  reports.cutToFront();
  reports.push_back(end);
  insertMidpoint();
  const PositionReport& mid = reports[1];
  const GeoPoint m = lf_at(mid);
  const GeoPoint qPlus = gf_destinationPoint(p, alpha + kPi / 2, halfWingspan * kFeetPerNm);
  const GeoPoint qMinus = gf_destinationPoint(p, alpha - kPi / 2, halfWingspan * kFeetPerNm);
  const std::int32_t sideDue =
      gf_tickAfter(gf_now(), h / 2 + gf_legTicks(std::round(m.distanceNm(qPlus) / speed * kTicksPerHour), 0));
  PositionReport side = end;
  side.dueTick = sideDue;
  side.latitude = qMinus.lat;
  side.longitude = qMinus.lon;
  reports.push_back(side);
  leaving.reservePoint = side;
  leaving.reservePoint.latitude = qPlus.lat;
  leaving.reservePoint.longitude = qPlus.lon;
  setLights(kLeavingLights);
  setState(LiveState::PushBack);
  leaving.pushBackStep = 2;
  if (g_logKey.value())
    gf_logLine(fmt::format("{:8}: {:8} push back {}", gf_standNameOf(*this), identity.callsign, gf_trafficClockHms()));
}

void LiveAircraft::pushBackLeg() {
  --leaving.pushBackStep;
  if (leaving.pushBackStep == 1) {
    if (!leaving.pushBackSideKnown) {
      if (reports.size() > 2) reports.pop_back();
    } else {
      if (leaving.pushBackOtherSide) reports.back() = leaving.reservePoint;
      if (reports.size() >= 3) {
        makeGroundCurve();
        curveTurn = 90;
      }
    }
  } else if (leaving.pushBackStep <= 0) {
    referenceHeading = position.heading;
    sendEvent(SimClientEvent::EngineAutoStart, 0);
    setThrottle(0);
    setFlaps(1);
    setState(LiveState::EnginesStarting);
    leaving.pushBackStep = 1;
    leaving.engineStartDistance = kEngineStartFirstDistance;
    extrapolationCount = 0;
    atStand.leaveStand = false;
  }
}

}  // namespace kvt
