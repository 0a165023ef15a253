// An arriving live aircraft whose reports stop near a free stand claims it, taxis onto it and parks.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "airports/park_airports.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/stand_options.h"

namespace kvt {
namespace {

// Search reach around the last report: 55 m after a landing (wide), else 20 m.
constexpr double kWideParkNm = 0.029697624190064796;
constexpr double kNearParkNm = 0.010799136069114472;
// An aircraft this close to its stand position has arrived (2 m).
constexpr double kArrivedNm = 0.0010799136069114472;
// The taxi onto the stand takes at least this long (1 s), the stop at it 50 ticks more.
constexpr std::int64_t kMinStandTicks = 100;
constexpr std::int32_t kStandStopTicks = 50;

GeoPoint lf_at(const PositionReport& r) { return GeoPoint{r.latitude, r.longitude}; }

}  // namespace

bool LiveAircraft::parkAtNearestStand(bool wide) {
  const PositionReport& last = reports.back();
  if (last.latitude == atStand.lastStandSearchLat && last.longitude == atStand.lastStandSearchLon) return false;
  atStand.lastStandSearchLat = last.latitude;
  atStand.lastStandSearchLon = last.longitude;
  ParkPosition* stand = gf_standForAircraft(lf_at(last), *this, wide ? kWideParkNm : kNearParkNm, wide);
  if (stand == nullptr) return false;
  if (stand->name == g_reservedStand.value()) return false;
  const std::string underUser = gf_standNameAtPosition(gf_aiUser().latitude, gf_aiUser().longitude);
  if (!underUser.empty() && stand->name == underUser) return false;
  gf_clearStandForParking(*this, *stand);
  lf_clearStandOfStatics(*this, stand->id);
  // A stand it held before (it left it) is no longer its own; the new one is claimed at once so
  // that a second aircraft heading for it finds it occupied.
  gf_freeStand(*this);
  standLatitude = stand->lat;
  standLongitude = stand->lon;
  standHeading = stand->heading;
  standId = stand->id;
  cargoStand = stand->cargo;
  gf_occupyStand(*this);
  reports.cutToFront();
  setState(LiveState::Parking);
  appendStandReports(*stand);
  return true;
}

void LiveAircraft::appendStandReports(const ParkPosition& stand) {
  PositionReport& b = reports.back();
  const double speed = motion(kStandSpeed);
  b.groundSpeed = speed;
  const GeoPoint g{stand.lat, stand.lon};
  const std::int64_t e = std::max<std::int64_t>(
      kMinStandTicks, gf_legTicks(std::round(lf_at(b).distanceNm(g) * kTicksPerHour / speed), 0));
  PositionReport r1;
  r1.latitude = stand.lat;
  r1.longitude = stand.lon;
  r1.roll = position.bank;
  r1.rollValid = true;
  r1.trueHeadingValid = false;
  r1.altitude = b.altitude;
  r1.groundSpeed = speed;
  r1.trueAirspeed = speed;
  r1.track = stand.heading * kRadToDeg;
  r1.verticalSpeed = 0;
  r1.airborne = false;
  r1.hold = b.latitude == stand.lat && b.longitude == stand.lon;
  r1.trueHeadingTrusted = reports.front().trueHeadingTrusted;
  r1.dueTick = gf_tickAfter(reports.front().dueTick, e);
  PositionReport r2 = r1;
  r2.groundSpeed = 0;
  r2.trueAirspeed = 0;
  r2.hold = true;
  r2.dueTick = gf_tickAfter(reports.front().dueTick, e + kStandStopTicks);
  reports.push_back(r1);
  reports.push_back(r2);
  referenceHeading = stand.heading;
  if (extrapolationCount > 0) stopExtrapolating();
}

void LiveAircraft::arrivedAtStand() {
  if (at().distanceNm(GeoPoint{standLatitude, standLongitude}) > kArrivedNm) {
    // It stopped short of the stand: the claim ends with the parking.
    gf_freeStand(*this);
    setState(LiveState::Taxi);
    return;
  }
  setState(LiveState::Parked);
  gf_occupyStand(*this);
  parkedSince = g_nowSlot.load();
  if (towed && g_logKey.value()) gf_logLine(fmt::format("          towed aircraft {} parks", identity.logLine()));
  reports.front().hold = true;
  standTime = lf_systemTime100ns();
  atStand.lastStandDistance = 0;
  atStand.standMoveCount = 0;
  lf_markCargoStand(*this);
  engineShutdown();
  if (g_logKey.value())
    gf_logLine(
        fmt::format("{:8}: {:8} arrived at stand {}", gf_standNameOf(*this), identity.callsign, gf_trafficClockHms()));
  gf_queueStaticCheck(hexId);
  if (!identity.airline.empty() && cargoFlight == (cargoStand ? 1 : 0) &&
      lf_addRealOption(standId, *this, false, parkedSince, false))
    gf_noteSoftLearnSlot(hexId, parkedSince);
  // Every arrival counts against the parked limit, also one whose stand use was not recorded.
  gf_enforceMaxPark(0);
}

}  // namespace kvt
