// The first placement of a new live flight: once its first report is nearly due the engine
// decides whether the flight is shown at all and where it starts (at a stand, taxiing or in the
// air), chooses its livery and hands it to the creation pacing.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "airports/park_airports.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "links/sim_user_aircraft.h"
#include "refdata/lookups.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/stand_options.h"

namespace kvt {

namespace {

// Lead times before the first report is due, ticks.
constexpr std::int32_t kLeadStillOrAir = 100;
constexpr std::int32_t kLeadMoving = 300;
// The user aircraft on the ground.
// A held flight drops its first report while it or the user is faster than this (knots), or it is this near.
constexpr double kUserMovingKt = 8.0;
constexpr double kHeldNearUserNm = 0.2699784017278618;  // 500 m
// With ground collisions on, a first ground report this near the user is dropped.
constexpr double kGroundNearUserNm = 0.08099352051835854;  // 150 m
// The user aircraft in the air: the flight path of an airborne first report ...
constexpr double kPathRangeNm = 6.0;
constexpr double kPathHeightFt = 3000.0;
constexpr double kPathWidthFt = 4000.0;
// ... and a ground report under the user's line of flight.
constexpr double kGroundPathRangeNm = 1.5;
constexpr double kGroundPathBelowFt = 1000.0;
constexpr double kGroundPathWidthFt = 500.0;
// More live creations not yet answered by the simulator than this hold new flights back.
constexpr std::size_t kMaxWaitingCreations = 10;
// Stands: a first report this near the park airport may start at a stand.
constexpr double kStandAirportNm = 5.0;
// Reach of the stand search at placement (nm).
constexpr double kStandSearchNm = 0.029697624190064796;  // 55 m
// A first report whose next is this slow (knots) and the last this near is about to park: searched at the last.
constexpr double kAboutToParkNm = 0.018898488120950324;  // 35 m
constexpr double kAboutToParkKt = 5.0;
// Attitude of a new aircraft on the ground: 0.6 deg nose down.
constexpr double kGroundPitch = kPi / 300.0;

double lf_userDistanceNm(const UserAircraftState& u, const PositionReport& r) {
  return GeoPoint{u.latitude, u.longitude}.distanceNm(GeoPoint{r.latitude, r.longitude});
}

// Lateral distance (feet) of a point from the line through origin along direction.
double lf_lateralFeet(const GeoPoint& origin, double direction, const GeoPoint& point) {
  const double d = origin.distanceNm(point);
  if (d == 0) return 0;
  return d * kFeetPerNm * std::fabs(std::sin(gf_angleDiff(direction, origin.initialBearing(point))));
}

// The user aircraft lies in the flight path of the first report.
bool lf_userInFlightPath(const LiveAircraft& live, const UserAircraftState& u) {
  const PositionReport& s0 = live.reports[0];
  if (lf_userDistanceNm(u, s0) > kPathRangeNm) return false;
  if (!(std::fabs(s0.altitude - u.altitude) < kPathHeightFt)) return false;
  // The line runs along the flight: the first report's track, else the bearing to the next.
  double direction = s0.track * kDegToRad;
  if (s0.track == 0 && live.reports.size() > 1)
    direction = GeoPoint{s0.latitude, s0.longitude}.initialBearing(
        GeoPoint{live.reports[1].latitude, live.reports[1].longitude});
  return lf_lateralFeet(GeoPoint{s0.latitude, s0.longitude}, direction, GeoPoint{u.latitude, u.longitude}) <=
         kPathWidthFt;
}

}  // namespace

std::int64_t lf_systemTime100ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
             .count() /
         100;
}

void lf_markCargoStand(LiveAircraft& live) {
  if (!live.cargoFlight || live.cargoStand) return;
  std::string name;
  {
    std::lock_guard lock(g_parkPositionsMutex);
    ParkPosition* p = gf_standById(live.standId);
    if (p == nullptr) return;
    p->cargo = true;
    p->cargoChanged = true;
    name = p->name;
  }
  live.cargoStand = true;
  gf_countLearnedUpdate();
  gf_logMarkedLine(fmt::format("{} stand: {}, cargo attribute set to true, {} parked here", g_parkAirport.value(), name,
                               live.identity.logLine()));
}

// The static aircraft on the stand give way to the live one, and those on overlapping stands whose
// wings would touch it.
void lf_clearStandOfStatics(const LiveAircraft& live, std::int32_t standId) {
  for (std::size_t i = 0; i < staticAircraft.size(); ++i) {
    AiAircraft& parked = staticAircraft[i];
    if (parked.standId != standId) continue;
    const bool same = parked.identity.callsign2 == live.identity.callsign ||
                      parked.identity.registration == live.identity.registration;
    // Taken before the drop below erases the record, and only when it is logged.
    const bool log = g_logKey.value();
    const std::string line =
        !log ? std::string()
             : fmt::format("{:8}: {:8} {} makes place for{} {} {} {}", gf_standNameOf(parked), parked.identity.callsign,
                           parked.identity.registration, same ? " the same live version" : "", live.identity.callsign,
                           live.identity.registration, gf_trafficClockHms());
    if (parked.objectState == AiObjectState::InSimulator) {
      if (log) gf_logLine(line);
      gf_removeAiAircraft(parked);
    } else if (parked.objectState == AiObjectState::CreationQueued) {
      // A copy: the drop erases the record, and another one moves into its place.
      const std::string callsign = parked.identity.callsign;
      if (!gf_dropQueuedStatic(callsign)) parked.removeWhenCreated = true;
      else if (log) gf_logLine("queued " + line);
    }
    break;
  }
  const ParkPosition* stand = gf_standById(standId);
  if (stand == nullptr) return;
  for (const std::int32_t id : stand->overlapping) {
    const ParkPosition* adjacent = gf_standById(id);
    if (adjacent == nullptr) continue;
    for (AiAircraft& parked : staticAircraft) {
      if (parked.standId != id || parked.objectState != AiObjectState::InSimulator) continue;
      if (!gf_wingsTouch(*stand, *adjacent, parked, live)) continue;
      if (g_logKey.value())
        gf_logLine(fmt::format("{:8}: {:8} removed by adjacent parking {} at {}", gf_standNameOf(parked),
                               parked.identity.callsign, live.identity.callsign, standId));
      gf_removeAiAircraft(parked);
      break;
    }
  }
}

namespace {

// The registration record knows the flight better than the report: airline, type, cargo flag.
// A changed type brings its own category values and must pass the category settings again.
bool lf_applyRegistration(LiveAircraft& live) {
  if (live.identity.registration.empty()) return true;
  for (const std::string& variant : gf_regVariants(live.identity.registration)) {
    std::optional<RegInfo> info;
    if (!gf_findRegRecord(info, variant) || !info) continue;
    live.identity.airline = !info->operatorCode.empty() ? info->operatorCode : info->airline;
    const bool typeChanged = !info->type.empty() && info->type != live.identity.type;
    if (!info->type.empty()) live.identity.type = info->type;
    live.cargoFlight = info->cargo ? 1 : 0;
    if (!live.identity.hasCallsign()) live.identity.callsign = live.identity.registration;
    if (typeChanged) {
      const ModelCategory c = gf_modelCategory(live.identity.type);
      if (!gf_categoryWanted(c)) return false;
      AircraftPerfData fresh(FlightIdentity(live.identity));
      live.category = c;
      live.halfWingspan = fresh.halfWingspan;
      live.rotationPitch = fresh.rotationPitch;
      live.climbPitch = fresh.climbPitch;
      live.flareTicks = fresh.flareTicks;
      live.touchdownTicks = fresh.touchdownTicks;
      live.rotationTicks = fresh.rotationTicks;
      live.climbTicks = fresh.climbTicks;
      gf_setMotionValues(live);
    }
    return true;
  }
  return true;
}

// MAX_LIVE is set and the live aircraft that count toward it reach it.
bool lf_atLiveLimit() {
  const std::int32_t maxLive = g_maxLive.value();
  return maxLive != g_maxLive.defaultValue && gf_liveCountedForLimit() >= maxLive;
}

// The flight is being placed: at the live limit the farthest aircraft beyond it goes. False when
// none is left to go (the limit's own removals of this placement took the one there was).
bool lf_roomAtLiveLimit(const LiveAircraft& live) {
  if (!lf_atLiveLimit()) return true;
  return !gf_removeFarthestLive(lf_userDistanceNm(gf_aiUser(), live.reports[0]));
}

}  // namespace

void LiveAircraft::waitForPlacement() {
  auto giveUp = [this] { erase = true; };
  auto dropFront = [this] { reports.pop_front(); };
  if (reports.empty()) return giveUp();
  const PositionReport& s0 = reports[0];
  const std::int32_t lead = (s0.airborne || s0.groundSpeed == 0) ? kLeadStillOrAir : kLeadMoving;
  if (!gf_reached(gf_now(), gf_tickAfter(s0.dueTick, -lead))) return;
  if (reports.size() == 1) return giveUp();
  if (gf_isGhostCallsign(identity.callsign) &&
      std::find(g_ghostCallsigns.begin(), g_ghostCallsigns.end(), identity.callsign) != g_ghostCallsigns.end())
    return giveUp();
  bool air = false, ground = false;
  for (std::size_t i = 0; i < reports.size(); ++i) (reports[i].airborne ? air : ground) = true;
  if (air && ground) return dropFront();

  const UserAircraftState& u = gf_aiUser();
  if (g_userOnGround.load()) {
    if (heldForUser) {
      if (u.groundVelocity > kUserMovingKt) return dropFront();
      if (!s0.airborne && (s0.groundSpeed > kUserMovingKt || lf_userDistanceNm(u, s0) < kHeldNearUserNm))
        return dropFront();
    }
    if (!s0.airborne && g_collisionUserGnd.value() && lf_userDistanceNm(u, s0) < kGroundNearUserNm) return dropFront();
  } else if (g_collisionUserAir.value() && gf_isValidPosition(u.latitude, u.longitude)) {
    if (s0.airborne) {
      if (lf_userInFlightPath(*this, u)) {
        heldForUser = true;
        return dropFront();
      }
    } else {
      if (heldForUser) return dropFront();
      const double w = lf_userDistanceNm(u, s0);
      const GeoPoint user{u.latitude, u.longitude};
      if (w <= kGroundPathRangeNm && u.heightAboveGround < kGroundPathBelowFt &&
          lf_lateralFeet(user, u.heading, GeoPoint{s0.latitude, s0.longitude}) <= kGroundPathWidthFt) {
        heldForUser = true;
        return dropFront();
      }
    }
  }
  // Every creation the simulator has not answered yet counts, also those handed to its link.
  if (liveState == LiveState::New && gf_unansweredLiveCreations() > kMaxWaitingCreations) return dropFront();
  // At the live limit a farther aircraft makes room for the new flight; without one the flight is
  // not shown. The room is made only once the flight is placed (lf_roomAtLiveLimit), so a flight
  // that waits or is given up on the way takes nobody out.
  if (lf_atLiveLimit() && !gf_farthestLiveBeyond(lf_userDistanceNm(u, s0))) return giveUp();
  const std::string blocked = g_blockCallsign.value();
  if (!blocked.empty() && blocked == identity.callsign) return giveUp();
  if (liveState == LiveState::New && !lf_applyRegistration(*this)) return giveUp();
  if (!identity.hasCallsign()) return giveUp();
  if (identity.airline.empty() && !identity.airlineFromCallsign()) identity.airline = "PVT";
  if (g_noMatchCallsigns.count(identity.airlineTypeReg()) != 0) return giveUp();
  if (gf_isGhostCallsign(identity.callsign) && gf_isGhostOfPresent(identity.callsign)) return giveUp();
  firstPlacement();
}

void LiveAircraft::firstPlacement() {
  PositionReport& s0 = reports[0];
  PositionReport& s1 = reports[1];
  if (s1.hold) {
    s0.hold = true;
    s0.groundSpeed = 0;
    s1.groundSpeed = 0;
    if (reports.size() >= 3 && reports[2].hold) reports[2].groundSpeed = 0;
  } else {
    s0.hold = false;
  }
  if (liveState == LiveState::New) {
    if (!chooseLivery()) {
      g_noMatchCallsigns.insert(identity.airlineTypeReg());
      erase = true;
      return;
    }
    LiveState next = LiveState::Taxi;
    if (reports[0].airborne) {
      next = LiveState::Airborne;
    } else if (g_parkingActive.load() && gf_parkAirportSet() &&
               GeoPoint{reports[0].latitude, reports[0].longitude}.distanceNm(gf_parkAirportAt()) <= kStandAirportNm) {
      std::optional<GeoPoint> searchAt;
      if (reports[0].hold) {
        searchAt = GeoPoint{reports[0].latitude, reports[0].longitude};
      } else if (reports[1].groundSpeed <= kAboutToParkKt &&
                 GeoPoint{reports.back().latitude, reports.back().longitude}.distanceNm(
                     GeoPoint{reports[0].latitude, reports[0].longitude}) <= kAboutToParkNm) {
        searchAt = GeoPoint{reports.back().latitude, reports.back().longitude};
      }
      const ParkPosition* stand =
          searchAt ? gf_standForAircraft(*searchAt, *this, kStandSearchNm, reports[0].hold) : nullptr;
      if (stand != nullptr) {
        const std::string underUser = gf_standNameAtPosition(gf_aiUser().latitude, gf_aiUser().longitude);
        if (stand->name == g_reservedStand.value() || (!underUser.empty() && stand->name == underUser)) {
          erase = true;
          return;
        }
        if (!gf_claimStandAtPlacement(*this, *stand)) {
          erase = true;
          return;
        }
        lf_clearStandOfStatics(*this, stand->id);
        if (!reports[0].hold) reports[0].groundSpeed = 0;
        reports[0].hold = true;
        standLatitude = stand->lat;
        standLongitude = stand->lon;
        standHeading = stand->heading;
        standId = stand->id;
        cargoStand = stand->cargo;
        next = LiveState::Parked;
        gf_occupyStand(*this);
        standTime = lf_systemTime100ns();
        // Parked since now: the parked-time figure counts from here as from an arrival.
        parkedSince = g_nowSlot.load();
        atStand.lastStandDistance = 0;
        atStand.standMoveCount = 0;
        lf_markCargoStand(*this);
        reports.cutToFront();
        reports[0].latitude = standLatitude;
        reports[0].longitude = standLongitude;
        reports[0].track = standHeading * kRadToDeg;
        const DaySlot now = g_nowSlot.load();
        if (lf_addRealOption(standId, *this, false, now, false)) gf_noteSoftLearnSlot(hexId, now);
        gf_enforceMaxPark(1);
      } else if (reports[1].hold) {
        reports.pop_front();
        return;
      }
    }
    setState(next);
  }
  if (!lf_roomAtLiveLimit(*this)) {
    gf_freeStand(*this);
    erase = true;
    return;
  }
  gf_queueStaticCheck(hexId);
  positionAtFront(useRecreateHeading ? recreateHeading : headingAtFront());
  objectState = AiObjectState::CreationQueued;
  heldForUser = false;
  pendingCreations.push_back(hexId);
  if (g_logKey.value() && liveState != LiveState::Parked)
    gf_logLine(fmt::format("{:8}: {:8} placed {} {}", gf_standNameOf(*this), identity.callsign,
                           liveState == LiveState::Airborne ? "in the air" : "taxiing", gf_trafficClockHms()));
  if (!gf_isGhostCallsign(identity.callsign)) gf_removeGhost(identity.callsign);
}

double LiveAircraft::headingAtFront() const {
  const PositionReport& f = reports[0];
  if (liveState == LiveState::Parked) return standHeading;
  if (reports.size() < 2 || reports[1].hold) return f.track * kDegToRad;
  return GeoPoint{f.latitude, f.longitude}.initialBearing(GeoPoint{reports[1].latitude, reports[1].longitude});
}

void LiveAircraft::positionAtFront(double heading) {
  const PositionReport& f = reports[0];
  position.latitude = f.latitude;
  position.longitude = f.longitude;
  position.pitch = f.airborne ? gf_targetPitch(f.verticalSpeed) : kGroundPitch;
  position.bank = f.rollValid ? f.roll : 0.0;
  position.altitude = f.altitude;
  position.verticalSpeed = f.verticalSpeed / 60.0;
  position.trueAirspeed = f.trueAirspeed;
  heading = std::fmod(heading, kTwoPi);
  if (heading < 0) heading += kTwoPi;
  position.heading = heading;
  headingStep = 0;
}

bool LiveAircraft::startAtNewestDueReport(std::int32_t overdueTicks) {
  const std::int32_t now = gf_now();
  if (reports.size() < 2 || !gf_reached(now, gf_tickAfter(reports[1].dueTick, overdueTicks))) return true;
  std::size_t newest = 1;
  while (newest + 1 < reports.size() && gf_reached(now, reports[newest + 1].dueTick)) ++newest;
  // The flight took off or landed meanwhile: it is not started in the middle of it.
  for (std::size_t i = 1; i <= newest; ++i)
    if (reports[i].airborne != reports[0].airborne) return false;
  const double altitude = position.altitude;
  reports.erase(0, newest);
  positionAtFront(headingAtFront());
  // On the ground the simulator's answers keep the height the aircraft stands at.
  if (objectId != kNoObject && onGround) position.altitude = altitude;
  return true;
}

void gf_queueStaticCheck(HexId hexId) { g_staticCheckQueue.push_back(hexId); }

}  // namespace kvt
