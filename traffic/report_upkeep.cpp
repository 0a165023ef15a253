// The upkeep of a live aircraft's report queue: each newer report is tested against the last one
// queued (standing, jitter, jumps back on the runway) and the flight phase decides whether it is
// wanted; at the other end, when the queue runs out, the stream is extrapolated for a while.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/geo.h"
#include "core/settings_keys.h"
#include "links/sim_ids.h"
#include "links/sim_user_aircraft.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

namespace {

// A report this close to the last one in latitude and longitude only jitters, degrees.
constexpr double kJitterDeg = 0.00015;
// A departing aircraft last this fast (knots) does not stop on a repeated position; the report is dropped.
constexpr double kDepartingHoldKt = 30.0;
// The same for a jittering report; below it a departing or airborne zero-speed report is wanted (knots).
constexpr double kDepartingJitterKt = 50.0;
// Landing: a report this far off the heading from the last queued one (degrees) lies behind it.
constexpr double kOffHeadingDeg = 90.0;
// Rolling out: a report this far off the heading (degrees) restarts the queue where the aircraft is.
constexpr double kBehindDeg = 150.0;
// Landing: a report faster than the last one keeps the last one's speed above this (knots).
constexpr double kCapAboveKt = 40.0;
// While extrapolating in the air, a report this far off the heading (degrees) is ignored.
constexpr double kExtrapolationTurnDeg = 100.0;
// Standing runs shorter than this (seconds) or this near the new report are collapsed.
constexpr double kShortStandS = 15.0;
// 22 metres, in nautical miles.
constexpr double kStandRunNm = 22.0 / kMetresPerNm;
// A standing run is looked for no further back than the sixth report from the back.
constexpr std::size_t kStandRunLast = 7;
// Engines starting after a push-back: reports this many half wingspans away start the taxi.
constexpr double kStartTaxiHalfSpans = 2.75;
// Reports this many half wingspans away start it even while they are not moving further off.
constexpr double kStartTaxiAnywayHalfSpans = 6.0;
// Extrapolation.
// Reports made up once the queue runs out, on the ground and in the air.
constexpr std::int32_t kGroundExtrapolations = 10;
constexpr std::int32_t kAirExtrapolations = 8;
// Seconds between made-up reports, on the ground and in the air.
constexpr double kGroundStepS = 3.0;
constexpr double kAirStepS = 8.0;
// Share of the last speed each made-up report in the air keeps, in cruise and on approach.
constexpr double kAirSlowdown = 0.95;
constexpr double kApproachSlowdown = 0.90;
// On approach the made-up reports left below this count keep the speed instead of slowing.
constexpr std::int32_t kApproachKeepSpeedBelow = 4;
// Descent a made-up report on approach reports (feet a minute) and the feet it loses a second.
constexpr double kApproachSinkFpm = -667.0;
constexpr double kApproachSinkFtPerS = 10.005;
// Climb a made-up report on the take-off reports (feet a minute) and the feet it gains a second.
constexpr double kClimbOutFpm = 1500.0;
constexpr double kClimbOutFtPerS = 25.0;
// Seconds the made-up report of an aircraft starting its engines waits for the taxi to begin.
constexpr std::int32_t kEngineStartWaitS = 300;
// Aircraft in the air this near the range's edge or beyond are not extrapolated (nm).
constexpr double kRangeEdgeNm = 0.5;

// The speed an extrapolated report gives a rolling aircraft, by the speed it has: decelerating on its
// landing roll (from this speed on), accelerating on its take-off roll (up to this speed), in knots
// and with the climb it reports then.
struct SpeedStep {
  double from;
  double speed;
  double verticalSpeed;
};
constexpr std::array<SpeedStep, 5> kRollOutSteps{{{140, 100, 0}, {100, 80, 0}, {80, 60, 0}, {60, 30, 0}, {0, 20, 0}}};
constexpr std::array<SpeedStep, 6> kTakeOffRollSteps{
    {{30, 40, 0}, {60, 80, 0}, {100, 110, 0}, {140, 150, 600}, {160, 170, 1200}, {1e9, 180, 2400}}};

GeoPoint lf_at(const PositionReport& r) { return GeoPoint{r.latitude, r.longitude}; }

double lf_offHeadingDeg(const PositionReport& from, const PositionReport& to, double heading) {
  return gf_angleDiff(heading, lf_at(from).initialBearing(lf_at(to))) * kRadToDeg;
}

// The ticks from the first to the second due tick.
std::int32_t lf_ticksBetween(std::int32_t from, std::int32_t to) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
}

}  // namespace

void LiveAircraft::stopExtrapolating() {
  extrapolationCount = 0;
  earlyMargin = kStreamEarlyMargin;
  lateMargin = departing ? kDepartingLateMargin : kStreamLateMargin;
}

bool LiveAircraft::holdTest(PositionReport& r) {
  const PositionReport& b = reports.back();
  r.hold = r.latitude == b.latitude && r.longitude == b.longitude;
  if (category == kCategoryRotorcraft) return true;
  const bool inAir = objectState == AiObjectState::InSimulator && !onGround;
  if (r.hold) {
    if (r.airborne || inAir || (departing && r.groundSpeed > 0 && b.groundSpeed >= kDepartingHoldKt)) return false;
    r.groundSpeed = 0;
    return true;
  }
  if (std::fabs(r.latitude - b.latitude) < kJitterDeg && std::fabs(r.longitude - b.longitude) < kJitterDeg) {
    if (r.airborne || inAir || (departing && r.groundSpeed > 0 && b.groundSpeed >= kDepartingJitterKt)) return false;
    r = b;
    r.groundSpeed = 0;
    r.hold = true;
    return true;
  }
  if (r.groundSpeed == 0 && (departing || r.airborne)) return b.groundSpeed < kDepartingJitterKt;
  return true;
}

bool LiveAircraft::landingReportTest(PositionReport& r) {
  if (r.latitude == reports.back().latitude && r.longitude == reports.back().longitude) return false;
  const std::size_t n = reports.size();
  if (n >= 2) {
    if (std::fabs(lf_offHeadingDeg(reports.back(), r, position.heading)) >= kOffHeadingDeg) {
      reports.pop_back();
      if (std::fabs(lf_offHeadingDeg(reports.back(), r, position.heading)) >= kOffHeadingDeg && n - 1 >= 2)
        reports.pop_back();
    }
  } else {
    const double x = std::fabs(lf_offHeadingDeg(reports.front(), r, position.heading));
    if (approachSet) {
      if (x >= kOffHeadingDeg) return false;
    } else if (x >= kBehindDeg) {
      if (extrapolationCount > 0) return false;
      PositionReport restart = reports.front();
      restart.latitude = position.latitude;
      restart.longitude = position.longitude;
      restart.dueTick = gf_tickAfter(gf_now(), 1);
      reports.front() = restart;
    }
  }
  if (extrapolationCount > 0) stopExtrapolating();
  const PositionReport& last = reports.back();
  if (r.latitude == last.latitude && r.longitude == last.longitude) {
    r.hold = true;
    return true;
  }
  r.hold = false;
  if (r.groundSpeed > last.groundSpeed && r.groundSpeed > kCapAboveKt) r.groundSpeed = last.groundSpeed;
  return true;
}

void LiveAircraft::appendReport(PositionReport r) {
  if (reports.size() > kMaxQueuedReports) {
    gf_removeAiAircraft(*this);
    return;
  }
  auto after = [this](PositionReport& x) {
    if (!reports.empty() && !(lf_ticksBetween(reports.back().dueTick, x.dueTick) > 0))
      x.dueTick = gf_tickAfter(reports.back().dueTick, 1);
  };
  if (reports.empty()) {
    reports.push_back(r);
    return;
  }
  if (liveState == LiveState::New) {
    if (!holdTest(r)) return;
    after(r);
    reports.push_back(r);
    return;
  }
  switch (liveState) {
    case LiveState::Parking:
    case LiveState::Parked:
      if (objectState < AiObjectState::InSimulator || !checkAtStand(r)) return;
      break;
    case LiveState::PushBack: {
      if (leaving.pushBackStep != 2) return;
      double heading = 0;
      if (r.trueHeadingValid) {
        heading = r.trueHeading;
      } else {
        if (r.track == 0) return;
        heading = r.track * kDegToRad;
      }
      leaving.pushBackOtherSide = gf_angleDiff(position.heading, heading) > 0;
      leaving.pushBackSideKnown = true;
      return;
    }
    case LiveState::EnginesStarting: {
      const double d = at().distanceNm(lf_at(r));
      if ((d > kStartTaxiHalfSpans * halfWingspan && d > leaving.engineStartDistance) ||
          d > kStartTaxiAnywayHalfSpans * halfWingspan) {
        r.hold = false;
        if (extrapolationCount > 0) {
          reports.front().dueTick = gf_tickAfter(gf_now(), 1);
          stopExtrapolating();
        }
        leaving.pushBackSideKnown = false;
        leaving.pushBackStep = 0;
        setState(LiveState::Taxi);
      } else {
        leaving.engineStartDistance = d;
        return;
      }
      break;
    }
    default:
      if (approachSet || landing.rollingOut) {
        if (!landingReportTest(r)) return;
      } else {
        if (!holdTest(r)) return;
        if (extrapolationCount > 0) {
          if (!onGround && std::fabs(lf_offHeadingDeg(reports.back(), r, position.heading)) >= kExtrapolationTurnDeg)
            return;
          stopExtrapolating();
        }
      }
      break;
  }
  if (reports.empty()) {
    reports.push_back(r);
    return;
  }
  // Standing runs on the ground.
  if (!r.airborne && reports.back().hold) {
    if (r.hold) {
      bool allHold = true;
      for (std::size_t i = 0; i < reports.size(); ++i) allHold = allHold && reports[i].hold;
      if (allHold) reports.cutToFront();
    } else {
      for (std::size_t i = 3; i <= kStandRunLast && reports.size() >= i; ++i) {
        const std::size_t examined = reports.size() - (i - 1);  // i - 1-th from the back
        const PositionReport& e = reports[examined];
        if (e.hold) continue;
        const double lasted = lf_ticksBetween(e.dueTick, reports.back().dueTick) / 100.0;
        if (lasted < kShortStandS || lf_at(e).distanceNm(lf_at(r)) <= kStandRunNm)
          reports.erase(examined + 1, reports.size());
        break;
      }
    }
  }
  after(r);
  // Take-off signs.
  if (!departing && onGround && objectState == AiObjectState::InSimulator && !reports.empty()) {
    const PositionReport& last = reports.back();
    if (landing.rollingOut && last.airborne && r.airborne) {
      liveState = LiveState::Taxi;  // a touch-and-go keeps the phase it came from
      setUpTakeOffRoll(RollStart::TouchAndGo);
    } else if (liveState == LiveState::Taxi &&
               (r.airborne || (r.groundSpeed >= kTakeOffRollKt && last.groundSpeed >= kTakeOffRollKt))) {
      startTakeOffRoll();
    }
  }
  reports.push_back(r);
  if (reports.size() == 2 && reports[0].hold && reports[1].hold) {
    reports.front().dueTick = gf_tickAfter(gf_now(), 1);
    reports.front().groundSpeed = reports[1].groundSpeed;
  }
}

bool LiveAircraft::extendStream() {
  if (liveState == LiveState::Parking) arrivedAtStand();
  std::int32_t n = extrapolationCount;
  if (n < 0) return false;
  if (n > 0) {
    if (n == 1) {
      extrapolationCount = -1;
      return false;
    }
    n -= 1;
  } else {
    const bool settingOff = (category == kCategoryOther && !g_lightAircraft.value()) ||
                            (category == kCategoryHighPerformance && !g_highPerfAircraft.value()) ||
                            (category == kCategoryRotorcraft && !g_helicopters.value());
    if (settingOff) {
      n = 0;
    } else if (onGround) {
      n = (liveState == LiveState::Parked || liveState == LiveState::EnginesStarting) ? 1 : kGroundExtrapolations;
    } else {
      const bool autoRange10 = g_autoRange.value() && g_lateralRange.value() == kAutoRangeGroundNm;
      const UserAircraftState& u = gf_aiUser();
      const bool userKnown = gf_isValidPosition(u.latitude, u.longitude);
      const bool leftRange =
          userKnown && GeoPoint{u.latitude, u.longitude}.distanceNm(at()) >= g_lateralRangeNm.load() - kRangeEdgeNm;
      n = (autoRange10 || leftRange) ? 0 : kAirExtrapolations;
    }
  }
  if (n <= 0) return false;
  extrapolateReport(n);
  return true;
}

void LiveAircraft::extrapolateReport(std::int32_t n) {
  extrapolationCount = n;
  const PositionReport& s0 = reports.front();
  PositionReport r = s0;
  const double t = onGround ? kGroundStepS : kAirStepS;
  double m = 0;
  if (s0.hold || liveState == LiveState::Parked) {
    r.hold = true;
    r.groundSpeed = 0;
  } else if (!onGround) {
    m = std::max(1.0, s0.groundSpeed * kAirSlowdown);
    if (approachSet && n >= kApproachKeepSpeedBelow) m = std::max(1.0, s0.groundSpeed * kApproachSlowdown);
    if (approachSet && n < kApproachKeepSpeedBelow) m = s0.groundSpeed;
  } else if (landing.rollingOut) {
    m = kRollOutSteps.back().speed;
    for (const SpeedStep& step : kRollOutSteps) {
      if (s0.groundSpeed >= step.from) {
        m = step.speed;
        break;
      }
    }
    r.verticalSpeed = 0;
  } else if (departing) {
    const SpeedStep* step = &kTakeOffRollSteps.back();
    for (const SpeedStep& s : kTakeOffRollSteps) {
      if (s0.groundSpeed <= s.from) {
        step = &s;
        break;
      }
    }
    m = step->speed;
    if (step->verticalSpeed > 0) r.verticalSpeed = step->verticalSpeed;
  } else {
    r.hold = true;
    r.groundSpeed = 0;
  }
  if (m > 0) {
    r.groundSpeed = m;
    const GeoPoint p = gf_destinationPoint(lf_at(s0), position.heading, t * 100 * m * kFeetPerNm / kTicksPerHour);
    r.latitude = p.lat;
    r.longitude = p.lon;
    r.hold = p.lat == s0.latitude && p.lon == s0.longitude;
    bool altitudeSet = false;
    if (approachSet && flareStage == 0) {
      r.verticalSpeed = kApproachSinkFpm;
      r.altitude = s0.altitude - kApproachSinkFtPerS * t;
      altitudeSet = true;
    } else if (liveState == LiveState::TakeOff) {
      r.verticalSpeed = kClimbOutFpm;
      r.altitude = s0.altitude + kClimbOutFtPerS * t;
      altitudeSet = true;
    }
    if (altitudeSet) {
      r.airborne = r.altitude > 0;
      if (!r.airborne) r.altitude = 0;
    }
  }
  if (liveState == LiveState::Parked) {
    r.dueTick = gf_tickAfter(s0.dueTick, kWeekTicks);
  } else {
    const double seconds = liveState == LiveState::EnginesStarting ? kEngineStartWaitS : t;
    r.dueTick = gf_tickAfter(s0.dueTick, static_cast<std::int64_t>(100 * seconds));
  }
  if (liveState == LiveState::Parked || liveState == LiveState::EnginesStarting) reportAtStand = false;
  // A parked aircraft keeps its stand while it stands there; one that has pushed back has left it.
  if (liveState == LiveState::EnginesStarting) gf_freeStand(*this);
  reports.push_back(r);
}

}  // namespace kvt
