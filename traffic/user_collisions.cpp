// The once-per-second rules against collisions: aircraft in the way of the user aircraft on the
// ground or in the air, static aircraft in the way of a taxiing live aircraft, and the live flight
// whose callsign the user blocked. No log line is written except for a static aircraft that gives
// way to a live one. Main-loop thread only.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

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

// The index of the static aircraft: cubes in the earth-centred frame (nautical miles). The
// straight line between two points is never longer than their great circle, so with a cell edge of
// the largest check distance every stand within reach of a position lies in its cell or one of the
// 26 around it, at the antimeridian and at the poles alike.
constexpr double kEarthRadiusNm = kEarthDiameterNm / 2.0;
// The cell edge exceeds the largest check distance by this share: rounding in the frame's
// coordinates never puts a stand within reach beyond the neighbouring cells.
constexpr double kCellSlack = 1e-6;
// No cell edge is shorter (nautical miles, 0.2 m), so that spans of zero still give cell numbers
// well inside the integer range.
constexpr double kMinCellNm = 1e-4;
// A pair whose straight-line distance in the frame exceeds its check distance by more than the
// slack and this (nautical miles, the frame's rounding many times over) is out of reach without
// working out its great-circle distance.
constexpr double kChordRoundingNm = 1e-9;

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

namespace {

struct Cell {
  std::int32_t x, y, z;
  friend bool operator<(const Cell& a, const Cell& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
  }
};

// A position in the earth-centred frame, nautical miles.
struct FramePoint {
  double x, y, z;
};

std::optional<FramePoint> lf_framePoint(const GeoPoint& p) {
  if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) return std::nullopt;
  const double phi = p.lat * kDegToRad;
  const double lambda = p.lon * kDegToRad;
  return FramePoint{kEarthRadiusNm * std::cos(phi) * std::cos(lambda),
                    kEarthRadiusNm * std::cos(phi) * std::sin(lambda), kEarthRadiusNm * std::sin(phi)};
}

// The largest check distance of this pass: the margin times the largest half wingspans of the
// live and the static aircraft (a span that is not a number takes part in no check).
double lf_largestCheckDistanceNm() {
  double live = 0, parked = 0;
  for (const LiveAircraft& a : liveAircraft) live = std::max(live, a.halfWingspan);
  for (const AiAircraft& a : staticAircraft) parked = std::max(parked, a.halfWingspan);
  return kWingMargin * (live + parked);
}

// The static aircraft by the cell of their stand position, built for one pass of the check. The
// objects' states are read when asked, so a static removed earlier in the pass is passed over.
class ParkedGrid {
 public:
  explicit ParkedGrid(double reachNm) {
    m_plain = !std::isfinite(reachNm);
    if (m_plain) return;
    m_cellNm = std::max(reachNm * (1.0 + kCellSlack), kMinCellNm);
    m_entries.reserve(staticAircraft.size());
    for (std::size_t i = 0; i < staticAircraft.size(); ++i) {
      const AiAircraft& a = staticAircraft[i];
      // A stand position that is not a number is within reach of nothing.
      if (std::optional<FramePoint> f = lf_framePoint(GeoPoint{a.standLatitude, a.standLongitude}))
        m_entries.push_back(Entry{cellOf(*f), *f, static_cast<std::uint32_t>(i)});
    }
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
      if (a.cell < b.cell) return true;
      if (b.cell < a.cell) return false;
      return a.index < b.index;
    });
  }

  // The first static aircraft in list order that the live aircraft would touch, as the walk over
  // the whole list finds it; none: the list's size.
  std::size_t firstInReach(const LiveAircraft& live) const {
    const std::size_t none = staticAircraft.size();
    std::size_t best = none;
    auto consider = [&](std::size_t i) {
      const AiAircraft& a = staticAircraft[i];
      if (a.objectState != AiObjectState::InSimulator) return;
      if (lf_within(live.at(), GeoPoint{a.standLatitude, a.standLongitude}, live.halfWingspan, a.halfWingspan))
        best = i;
    };
    if (m_plain) {
      for (std::size_t i = 0; i < none && best == none; ++i) consider(i);
      return best;
    }
    const std::optional<FramePoint> at = lf_framePoint(live.at());
    if (!at) return none;
    const Cell c = cellOf(*at);
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      for (std::int32_t dy = -1; dy <= 1; ++dy) {
        const Cell from{c.x + dx, c.y + dy, c.z - 1};
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), from,
                                   [](const Entry& e, const Cell& k) { return e.cell < k; });
        for (; it != m_entries.end() && it->cell.x == from.x && it->cell.y == from.y && it->cell.z <= c.z + 1; ++it) {
          if (it->index >= best) continue;
          const double reach =
              kWingMargin * (live.halfWingspan + staticAircraft[it->index].halfWingspan) * (1.0 + kCellSlack) +
              kChordRoundingNm;
          const double dX = it->at.x - at->x, dY = it->at.y - at->y, dZ = it->at.z - at->z;
          if (dX * dX + dY * dY + dZ * dZ > reach * reach) continue;
          consider(it->index);
        }
      }
    }
    return best;
  }

 private:
  struct Entry {
    Cell cell;
    FramePoint at;
    std::uint32_t index;
  };

  Cell cellOf(const FramePoint& f) const {
    auto axis = [this](double v) { return static_cast<std::int32_t>(std::floor(v / m_cellNm)); };
    return Cell{axis(f.x), axis(f.y), axis(f.z)};
  }

  bool m_plain = false;  // a span without bound: every static aircraft is looked at
  double m_cellNm = 0;
  std::vector<Entry> m_entries;
};

}  // namespace

bool gf_takesCollisionCheck(LiveAircraft& live) {
  const bool moving = live.liveState == LiveState::Taxi || live.liveState == LiveState::Parking;
  if (!live.onGround || !moving || live.objectState != AiObjectState::InSimulator) return false;
  if (live.departing || live.landing.rollingOut) return false;
  if (live.position.latitude == live.collisionCheckLat && live.position.longitude == live.collisionCheckLon)
    return false;
  live.collisionCheckLat = live.position.latitude;
  live.collisionCheckLon = live.position.longitude;
  return true;
}

void gf_collisionsLiveParked() {
  if (staticAircraft.empty()) return;
  std::optional<ParkedGrid> grid;  // built when the first live aircraft is to be checked
  for (LiveAircraft& live : liveAircraft) {
    if (!gf_takesCollisionCheck(live)) continue;
    if (!grid) grid.emplace(lf_largestCheckDistanceNm());
    const std::size_t first = grid->firstInReach(live);
    if (first < staticAircraft.size()) removeForCollision(live, staticAircraft[first]);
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
