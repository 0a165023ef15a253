// Take-off and landing: the take-off roll with a throttle that follows the speed, rotation and
// climb-out in fixed stages, gear, flaps, spoilers, throttle and lights by height and phase, the
// approach configuration near the park airport, the four-stage flare above the aircraft's static
// centre-of-gravity height, the touchdown the simulator reports and the landing roll; and the
// flight plan each live aircraft is given.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "core/log.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "links/sim_flight_plans.h"
#include "links/sim_link.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

void gf_learnSoftOption(LiveAircraft& live);

namespace {

// Take-off speed by category, knots.
constexpr std::array<double, kCategoryCount> kTakeOffSpeedKt{90, 110, 140, 150, 220, 0};
// Reports behind the front that climb at most this keep the aircraft on the runway.
constexpr double kLevelsOffFpm = 256.0;
constexpr double kMinTakeOffClimb = 0.1;  // feet per tick
// Climb-out: the gear goes up this many ticks after the rotation ended, the phase ends this high.
constexpr std::int32_t kGearUpAfterTicks = -300;
constexpr double kClimbOutDoneFt = 800.0;
// En route and near the ground.
// Vertical speeds (feet a minute) that count as descending and as climbing.
constexpr double kDescendingFpm = -250.0;
constexpr double kClimbingFpm = 400.0;
// Above this height above ground (feet) gear and flaps are up; above that flaps 1 when level.
constexpr double kGearUpAboveFt = 2400.0;
constexpr double kFlapsOneAboveFt = 2000.0;
// Vertical speed (feet a minute) at or below which the aircraft counts as level for its flaps.
constexpr double kLevelFpm = 100.0;
// A descent this near the park airport (nm) sets up the approach.
constexpr double kApproachWithinNm = 10.0;
// Near the ground a climb faster than this (feet a minute) takes the climb configuration.
constexpr double kClimbConfigFpm = 600.0;
// Flare: heights above the static CG height at which the stages begin, feet; sink per tick.
// The flare is watched for below this height above ground (feet).
constexpr double kFlareFromFt = 400.0;
constexpr std::array<double, 4> kStageAboveCgFt{30.0, 20.0, 10.0, 3.0};
constexpr std::array<double, 4> kStageSinkPerTick{-0.1, -0.075, -0.05, -0.025};
// The vertical speed each stage reports (feet a minute).
constexpr std::array<double, 4> kStageSinkFpm{-601.0, -450.0, -300.0, -150.0};
constexpr double kFlarePitch = -0.06981317007977318;  // 4 deg nose up
// Landing roll.
// A landing roll ends once the heading has turned this far from the landing heading (degrees).
constexpr double kTurnedOffDeg = 15.0;
// Spoilers go in below this ground speed on the roll (knots).
constexpr double kSpoilersInBelowKt = 90.0;
// The full share of spoilers and throttle (percent).
// Throttle a take-off roll starts with: closed from the taxi (the roll opens it by speed), climb
// power on a touch-and-go.
constexpr std::int32_t kRollThrottleFromTaxi = 0;
constexpr std::int32_t kRollThrottleTouchAndGo = 3;
// Flaps and lights of the take-off roll: flaps 1; nav, beacon, landing, taxi, strobe and logo.
constexpr std::int32_t kRollFlaps = 1;
constexpr LightSet kRollLights{1, 1, 1, 1, 1, 1, 0};
constexpr double kFullPercent = 100.0;
// Throttle steps of a departing aircraft: (S0 speed, S1 speed) from which the step applies.
constexpr double kThrottle4S0 = 25, kThrottle4S1 = 30;
constexpr double kThrottle2S0 = 20, kThrottle2S1 = 25;
constexpr double kThrottle1S0 = 15, kThrottle1S1 = 20;
// Airport codes written into a flight plan: letters and digits only.
constexpr std::size_t kMinAirportCode = 3;
constexpr std::size_t kMaxAirportCode = 4;

bool lf_planCode(const std::string& code) {
  if (code.size() < kMinAirportCode || code.size() > kMaxAirportCode) return false;
  return std::all_of(code.begin(), code.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

double lf_nmFromParkAirport(const LiveAircraft& live) { return live.at().distanceNm(gf_parkAirportAt()); }

}  // namespace

void gf_setSpoilersThrottles(const AiAircraft& aircraft, double spoilers, double throttles) {
  gf_simLink().send(SetSpoilersThrottles{aircraft.objectId, {spoilers, throttles, throttles}});
}

void LiveAircraft::setUpTakeOffRoll(RollStart start) {
  departing = true;
  if (start == RollStart::FromTaxi) {
    setThrottle(kRollThrottleFromTaxi);
    sendEvent(SimClientEvent::SpoilersSet, kSpoilersIn);
  } else {
    setThrottle(kRollThrottleTouchAndGo);
    if (category != kCategoryRotorcraft) sendEvent(SimClientEvent::SpoilersSet, kSpoilersOut);
  }
  setFlaps(kRollFlaps);
  approachSet = false;
  landing.justLanded = false;
  takeOff.climbSet = false;
  setLights(kRollLights);
  lateMargin = kDepartingLateMargin;
  earlyMargin = kStreamEarlyMargin;
}

void LiveAircraft::startTakeOffRoll() {
  if (towed) gf_logMarkedLine("towed aircraft takes-off?");
  setUpTakeOffRoll(RollStart::FromTaxi);
  if (!identity.airline.empty()) gf_learnSoftOption(*this);
}

void LiveAircraft::throttleWhileDeparting() {
  const double g0 = reports[0].groundSpeed;
  const double g1 = reports[1].groundSpeed;
  if (category == kCategoryRotorcraft || g0 >= kThrottle4S0 || g1 >= kThrottle4S1) setThrottle(4);
  else if (g0 >= kThrottle2S0 || g1 >= kThrottle2S1) setThrottle(2);
  else if (g0 >= kThrottle1S0 || g1 >= kThrottle1S1) setThrottle(1);
  else setThrottle(0);
}

void LiveAircraft::takeOffDecision() {
  bool levels = false;
  bool allAirborne = true;
  bool allFast = true;
  const double takeOffSpeed = kTakeOffSpeedKt[static_cast<std::size_t>(category)];
  for (std::size_t i = 1; i < reports.size(); ++i) {
    const PositionReport& r = reports[i];
    levels = levels || r.verticalSpeed <= kLevelsOffFpm;
    allAirborne = allAirborne && r.airborne;
    allFast = allFast && r.groundSpeed >= takeOffSpeed;
  }
  const double climb = motion(kClimbRateLimit);
  if (levels) {
    if (!(allFast && allAirborne)) return;
    altitudeStep = climb;
  } else if (allAirborne) {
    altitudeStep =
        std::max(reports[1].altitude - position.altitude, kMinTakeOffClimb) / static_cast<double>(ticksToNext());
  } else {
    altitudeStep = climb;
  }
  tookOff();
}

void LiveAircraft::tookOff() {
  takeOff.takeOffTicks = rotationTicks;
  pitchStep = rotationTicks > 0 ? (rotationPitch - position.pitch) / rotationTicks : 0.0;
  position.bank = 0;
  bankStep = 0;
  if (!departing) startTakeOffRoll();
  setState(LiveState::TakeOff);
  const std::string iata = gf_parkAirportIata();
  const bool toDestination =
      !identity.origin.empty() && !identity.destination.empty() && !iata.empty() && identity.origin == iata;
  gf_logIndented(fmt::format("{:8} took-off{} {}", identity.callsign,
                             toDestination ? " to " + identity.destination : "", gf_trafficClockHms()));
  clearCurve();
  headingStep = 0;
  if (landing.rollingOut) {
    landing.rollingOut = false;
    approachSet = false;
    landing.justLanded = false;
    setThrottle(4);
    if (category != kCategoryRotorcraft) sendEvent(SimClientEvent::SpoilersSet, kSpoilersOut);
    setFlaps(1);
  }
}

void LiveAircraft::takeOffMotion() {
  const std::int32_t k = --takeOff.takeOffTicks;
  if (k > 0) {
    onGround = false;
    if (position.pitch > rotationPitch) position.pitch += pitchStep;
    return;
  }
  position.bank += bankStep;
  if (position.pitch > climbPitch && climbTicks > 0) position.pitch += (climbPitch - rotationPitch) / climbTicks;
  if (k == 0) return;
  if (k > -100) {
    position.altitude += altitudeStep / 10;
  } else if (k > -200) {
    position.altitude += altitudeStep / 5;
  } else if (k > kGearUpAfterTicks) {
    position.altitude += altitudeStep * 0.5;
  } else if (k == kGearUpAfterTicks) {
    setGear(0);
    position.altitude += altitudeStep;
  } else {
    position.altitude += altitudeStep;
    if (position.pitch <= climbPitch) {
      pitchStep = 0;
      if (heightAboveGround >= kClimbOutDoneFt) {
        setThrottle(category == kCategoryRotorcraft ? 4 : 3);
        setState(LiveState::Airborne);
        takeOff.takeOffTicks = 1;
      }
    }
  }
}

void LiveAircraft::configureEnRoute() {
  relaxMargins();
  sendEvent(SimClientEvent::CabinLightsSet, 1);
  departing = false;
  approachSet = false;
  const double v = reports[0].verticalSpeed;
  const bool rotorcraft = category == kCategoryRotorcraft;
  if (v <= kDescendingFpm && throttleIndex == 3) setThrottle(rotorcraft ? 4 : 2);
  else if (v > kClimbingFpm && throttleIndex == 4) setThrottle(rotorcraft ? 4 : 3);
  if (heightAboveGround >= kGearUpAboveFt) {
    setGear(0);
    setFlaps(0);
  } else if (heightAboveGround >= kFlapsOneAboveFt) {
    if (v <= kLevelFpm && flapsIndex == 0) setFlaps(1);
  } else if (v <= kLevelFpm) {
    if (flapsIndex == 0) setFlaps(1);
    else if (flapsIndex == 1) setFlaps(2);
  }
}

void LiveAircraft::configureNearGround() {
  sendEvent(SimClientEvent::CabinLightsSet, 0);
  const double v = reports[0].verticalSpeed;
  const bool nearPark = gf_parkAirportSet() && lf_nmFromParkAirport(*this) <= kApproachWithinNm;
  if (v <= kDescendingFpm) {
    if (!approachSet && nearPark) {
      setThrottle(category == kCategoryRotorcraft ? 4 : 1);
      setFlaps(3);
      setGear(1);
      gf_queueStaticCheck(hexId);
      approachSet = true;
      takeOff.climbSet = false;
      gf_freeStand(*this);
      standLatitude = standLongitude = standHeading = 0;
      standId = 0;
      cargoStand = false;
      takeOff.takeOffTicks = 1;
      lateMargin = departing ? kDepartingLateMargin : kStreamLateMargin;
      earlyMargin = kStreamEarlyMargin;
    }
    return;
  }
  if (v > kClimbConfigFpm || (approachSet && !nearPark)) {
    if (takeOff.climbSet) return;
    relaxMargins();
    setThrottle(4);
    setGear(0);
    takeOff.climbSet = true;
    approachSet = false;
    setFlaps(0);
    flareStage = 0;
  }
}

void LiveAircraft::landingFlare() {
  if (!(approachSet && !onGround && heightAboveGround <= kFlareFromFt)) return;
  const double cg = staticCgHeight;
  switch (flareStage) {
    case 0: {
      if (!referenceElevationKnown && gf_parkAirportSet()) {
        referenceElevation = gf_parkAirportAltitudeFt();
        referenceElevationKnown = true;
      }
      heightAboveReference = referenceElevationKnown ? position.altitude - referenceElevation : heightAboveGround;
      if (std::min(heightAboveGround, heightAboveReference) <= cg + kStageAboveCgFt[0]) {
        pitchStep = flareTicks > 0 ? (kFlarePitch - position.pitch) / flareTicks : 0.0;
        altitudeStep = kStageSinkPerTick[0];
        reports.front().verticalSpeed = kStageSinkFpm[0];
        flareStage = 1;
      }
      return;
    }
    case 1:
    case 2:
    case 3: {
      const auto i = static_cast<std::size_t>(flareStage);
      if (heightAboveGround <= cg + kStageAboveCgFt[i]) {
        referenceElevationKnown = false;
        if (flareStage == 2) setThrottle(0);
        altitudeStep = kStageSinkPerTick[i];
        reports.front().verticalSpeed = kStageSinkFpm[i];
        flareStage += 1;
      }
      return;
    }
    default: return;
  }
}

void LiveAircraft::landed() {
  if (objectState == AiObjectState::RemovalRequested || liveState == LiveState::TakeOff) return;
  if (flareStage != 0 || approachSet) {
    derotating = true;
    landing.rollingOut = true;
    landing.landingHeading = position.heading;
    approachSet = false;
    landing.justLanded = true;
    const std::string iata = gf_parkAirportIata();
    const bool fromOrigin =
        !identity.origin.empty() && !identity.destination.empty() && !iata.empty() && identity.destination == iata;
    gf_logIndented(fmt::format("{:8} landed{} {}", identity.callsign, fromOrigin ? " from " + identity.origin : "",
                               gf_trafficClockHms()));
    sendEvent(SimClientEvent::SpoilersSet, kSpoilersOut);
    if (category != kCategoryOther) gf_setSpoilersThrottles(*this, kFullPercent, fsltl ? -kFullPercent : kFullPercent);
    const double d = touchdownTicks;
    if (d > 0) {
      pitchStep = (staticPitch - position.pitch) / d;
      bankStep = -position.bank / d;
    } else {
      gf_logLine(fmt::format("{} ! onGround slots {:.1F}", identity.callsign, d));
      pitchStep = staticPitch;
      bankStep = 0;
    }
    gf_queueStaticCheck(hexId);
  }
  onGround = true;
  altitudeStep = 0;
  takeOff.takeOffTicks = 1;
}

void LiveAircraft::rollout() {
  const double turned = std::fabs(gf_angleDiff(landing.landingHeading, position.heading)) * kRadToDeg;
  if (turned >= kTurnedOffDeg) {
    setFlaps(0);
    landing.rollingOut = false;
    landing.landingHeading = 0;
    setThrottle(category == kCategoryRotorcraft ? 4 : 0);
    sendEvent(SimClientEvent::SpoilersSet, kSpoilersIn);
    if (category != kCategoryOther) gf_setSpoilersThrottles(*this, 0, 0);
    setLights(LightSet{1, 1, 0, 1, 0, 1, 1});
    return;
  }
  if (reports.front().groundSpeed <= kSpoilersInBelowKt) {
    sendEvent(SimClientEvent::SpoilersSet, kSpoilersIn);
    if (category != kCategoryOther) gf_setSpoilersThrottles(*this, 0, 0);
    setFlaps(1);
  }
}

void LiveAircraft::setFlightPlan() {
  if (identity.origin.empty() || identity.destination.empty()) return;
  bool ok = false;
  // Codes from the network are written into the plan only when they look like airport codes.
  if (lf_planCode(identity.origin) && lf_planCode(identity.destination) && !g_flightPlanFolder.empty()) {
    const std::filesystem::path plan = g_flightPlanFolder / gf_planFileName(objectId);
    if (gf_writeFlightPlan(plan, *this)) {
      if (g_msfs2020.value()) {
        ok = gf_simLink().send(SetFlightPlan{objectId, plan.string()}) == SimSent::Sent;
      } else {
        ok = true;
      }
    }
  }
  flightPlanSet = ok;
  if (!ok) gf_showMessage(identity.logShort() + " creating a flight plan failed !", true);
}

}  // namespace kvt
