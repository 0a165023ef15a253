// The once-per-second rules against collisions: aircraft in the way of the user aircraft on the
// ground or in the air, static aircraft in the way of a taxiing live aircraft, and the live flight
// whose callsign the user blocked. No log line is written except for a static aircraft that gives
// way to a live one. Main-loop thread only.
#include <fmt/format.h>

#include <cmath>

#include "core/geo.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "links/sim_user_aircraft.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {
namespace {

// Two aircraft closer than this share of their two half wingspans would touch.
constexpr double kWingMargin = 1.1;
// An airborne live aircraft: near the user aircraft within this distance and height ...
constexpr double kAirRangeNm = 4.0;
constexpr double kAirHeightFt = 1000.0;
// ... and with the user this near its line of flight.
constexpr double kAirLineFt = 700.0;
// A live aircraft on the ground ahead of a user aircraft below this height, within this
// distance and this near the user's line of travel.
constexpr double kLowUserFt = 500.0;
constexpr double kGroundRangeNm = 1.0;
constexpr double kGroundLineFt = 50.0;

// The user position at the last ground check against the static aircraft.
struct CheckPosition {
  double latitude = NAN;
  double longitude = NAN;
};
CheckPosition g_lastUserCheckPosition;

// An angle in radians into (-pi, pi].
double lf_wrapPi(double a) {
  a = std::fmod(a, kTwoPi);
  if (a <= -kPi) a += kTwoPi;
  if (a > kPi) a -= kTwoPi;
  return a;
}

GeoPoint lf_user() {
  const UserAircraftState& u = gf_aiUser();
  return GeoPoint{u.latitude, u.longitude};
}

bool lf_within(const GeoPoint& a, const GeoPoint& b, double halfSpanA, double halfSpanB) {
  return a.distanceNm(b) <= kWingMargin * (halfSpanA + halfSpanB);
}

}  // namespace

void gf_collisionUserGnd() {
  const GeoPoint user = lf_user();
  const double userHalfSpan = g_userHalfWingspan.load();
  for (LiveAircraft& live : liveAircraft) {
    if (!live.onGround || live.objectState != AiObjectState::InSimulator) continue;
    if (lf_within(user, live.at(), userHalfSpan, live.halfWingspan)) {
      gf_removeAiAircraft(live);
      return;
    }
  }
  if (user.lat == g_lastUserCheckPosition.latitude && user.lon == g_lastUserCheckPosition.longitude) return;
  g_lastUserCheckPosition = CheckPosition{user.lat, user.lon};
  for (AiAircraft& parked : staticAircraft) {
    if (parked.objectState != AiObjectState::InSimulator) continue;
    if (lf_within(user, GeoPoint{parked.standLatitude, parked.standLongitude}, userHalfSpan, parked.halfWingspan)) {
      gf_removeAiAircraft(parked);
      return;
    }
  }
}

bool gf_collisionUserAir(LiveAircraft& live) {
  if (live.objectState != AiObjectState::InSimulator) return false;
  const UserAircraftState& u = gf_aiUser();
  const GeoPoint user{u.latitude, u.longitude};
  const double d = user.distanceNm(live.at());
  const double bearing = user.initialBearing(live.at());
  if (!live.onGround) {
    if (d > kAirRangeNm || !(std::fabs(live.position.altitude - u.altitude) < kAirHeightFt)) return false;
    const double x = lf_wrapPi(live.position.heading - bearing);
    if (d * kFeetPerNm * std::cos(std::fabs(kPi / 2 - std::fabs(x))) > kAirLineFt) return false;
  } else {
    if (!(u.heightAboveGround < kLowUserFt) || d > kGroundRangeNm) return false;
    // Wrapped, so that an aircraft behind the user at one side is not taken as on the line.
    const double x = lf_wrapPi(bearing - u.heading);
    if (d * kFeetPerNm * std::sin(std::fabs(x)) > kGroundLineFt) return false;
  }
  gf_removeAiAircraft(live);
  return true;
}

LiveAircraft copyLiveAircraft(const LiveAircraft& live) { return live; }

bool removeForCollision(const LiveAircraft& copy, AiAircraft& parked) {
  if (parked.objectState != AiObjectState::InSimulator) return false;
  if (!lf_within(copy.at(), GeoPoint{parked.standLatitude, parked.standLongitude}, copy.halfWingspan,
                 parked.halfWingspan))
    return false;
  if (g_logKey.value())
    gf_logLine(fmt::format("{:8}: {:8} removed for collision avoidance with live {}", gf_standNameOf(parked),
                           parked.identity.callsign, copy.identity.callsign));
  gf_removeAiAircraft(parked);
  return true;
}

void gf_collisionsLiveParked() {
  if (staticAircraft.empty()) return;
  for (LiveAircraft& live : liveAircraft) {
    const bool moving = live.liveState == kLiveTaxi || live.liveState == kLiveParking;
    if (!live.onGround || !moving || live.objectState != AiObjectState::InSimulator) continue;
    if (live.departing || live.rollingOut) continue;
    if (live.position.latitude == live.collisionCheckLat && live.position.longitude == live.collisionCheckLon) continue;
    live.collisionCheckLat = live.position.latitude;
    live.collisionCheckLon = live.position.longitude;
    const LiveAircraft probe = copyLiveAircraft(live);
    for (AiAircraft& parked : staticAircraft)
      if (removeForCollision(probe, parked)) break;
  }
}

void gf_removeBlockedCallsign() {
  const std::string blocked = g_blockCallsign.value();
  if (blocked.empty()) return;
  for (LiveAircraft& live : liveAircraft) {
    if (live.identity.callsign == blocked && live.objectState == AiObjectState::InSimulator) {
      gf_removeAiAircraft(live);
      return;
    }
  }
}

}  // namespace kvt
