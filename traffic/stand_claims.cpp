// Who may have a stand: a flight placed parked at a stand against the live aircraft parked there
// or at an overlapping stand, and a live aircraft claiming a stand to park on it against those
// already parked there. Each rule only decides; the removal is gf_removeAiAircraft.
// Main-loop thread only: the stands are read without their lock, which guards only the
// main loop's own changes of the list against the SimConnect thread's reads.
#include <fmt/format.h>

#include <string>

#include "airports/park_airports.h"
#include "core/day_slot.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "refdata/lookups.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {
namespace {

// Used to pair a ghost with its flight: the two callsigns match once the last character is cut, so
// "ABC12X" gives "ABC12". An empty callsign stays empty.
std::string lf_withoutLast(const std::string& callsign) {
  return callsign.empty() ? callsign : callsign.substr(0, callsign.size() - 1);
}

void lf_log(const std::string& text) {
  if (g_logKey.value()) gf_logLine(text);
}

}  // namespace

// Measures between the two stand positions, not where the aircraft actually are. Half spans of
// 0.010 and 0.012 nm touch on stands 0.020 nm apart; at exactly 0.022 nm they still fit, as the
// comparison is strict.
bool gf_wingsTouch(const ParkPosition& a, const ParkPosition& b, const AiAircraft& x, const AiAircraft& y) {
  return gf_halfWingspanNm(x.identity.type) + gf_halfWingspanNm(y.identity.type) >
         GeoPoint{a.lat, a.lon}.distanceNm(GeoPoint{b.lat, b.lon});
}

// Both states are needed: a record that is Parked while its object is still queued for creation or
// already due for removal holds no stand against others.
bool gf_isParkedLive(const LiveAircraft& live) {
  return live.liveState == LiveState::Parked && live.objectState == AiObjectState::InSimulator;
}

// Returns true once existing proves to be the occupant of this stand, whatever the outcome, so the
// caller stops searching; the outcome itself is in refused, which is only ever set, never cleared.
// The branch order matters: equal callsigns first, then a ghost against its own flight, then ghost
// against non-ghost. Only two ghosts or two non-ghosts that are unrelated reach the last two
// branches.
bool lf_standClaim(const ParkPosition& stand, const std::string& callsign, bool& refused, LiveAircraft& existing) {
  if (!gf_isParkedLive(existing) || existing.standId != stand.id) return false;
  // A reference into the existing record, which is why each branch logs before it asks for the
  // removal.
  const std::string& e = existing.identity.callsign;
  const std::string& t = stand.name;
  const bool newIsGhost = gf_isGhostCallsign(callsign);
  const bool existingIsGhost = gf_isGhostCallsign(e);
  if (e == callsign) {
    lf_log(fmt::format("{:8}: {:8} ac with same callsign {} wants it, remove existing ... ", t, e, callsign));
    gf_removeAiAircraft(existing);
  } else if (newIsGhost && e == lf_withoutLast(callsign)) {
    // A ghost "ABC12X" does not displace its own flight "ABC12".
    refused = true;
    lf_log(fmt::format("{:8}: {:8} ghost {} wants it, but don't do it ... ", t, e, callsign));
  } else if (existingIsGhost && callsign == lf_withoutLast(e)) {
    lf_log(fmt::format("{:8}: {:8} ghost, replace by {}", t, e, callsign));
    gf_removeAiAircraft(existing);
  } else if (existingIsGhost && !newIsGhost) {
    lf_log(fmt::format("{:8}: {:8} ghost, replace by {}", t, e, callsign));
    gf_removeAiAircraft(existing);
  } else if (!existingIsGhost && newIsGhost) {
    refused = true;
    lf_log(fmt::format("{:8}: {:8} ghost {} wants it, refused ", t, e, callsign));
  } else if (existing.reportAtStand) {
    // Between equals the occupant wins if checkAtStand has already handled a report of it at its
    // stand; otherwise the newcomer replaces it.
    refused = true;
    lf_log(fmt::format("{:8}: {:8} other live {} wants it? {} ", t, e, callsign, gf_trafficClockHms()));
  } else {
    lf_log(fmt::format("{:8}: {:8} removed because of new {}", t, e, callsign));
    gf_removeAiAircraft(existing);
  }
  return true;
}

// True only together with refused. Unlike the claim on the stand itself, ghosts get no special
// treatment here: wingspans alone decide, and nothing is removed.
bool lf_adjacentParkedBlocks(const ParkPosition& adjacent, const LiveAircraft& newcomer, const ParkPosition& stand,
                             bool& refused, LiveAircraft& existing) {
  if (!gf_isParkedLive(existing) || existing.standId != adjacent.id) return false;
  // A record with the newcomer's own callsign does not block it.
  if (existing.identity.callsign == newcomer.identity.callsign) return false;
  if (gf_wingsTouch(adjacent, stand, existing, newcomer)) {
    refused = true;
    lf_log(fmt::format("{:8}: {:8} at adjacent and colliding, {} blocks live {} parking", adjacent.name,
                       existing.identity.callsign, stand.name, newcomer.identity.callsign));
    return true;
  }
  lf_log(fmt::format(
      "{:8}: {:8} stays, while live {} at adjacent, and possibly colliding {}, is parking, but "
      "wingspans fit {}",
      adjacent.name, existing.identity.callsign, newcomer.identity.callsign, stand.name, gf_trafficClockHms()));
  // False lets the caller go on to the next live aircraft, which may be at the same adjacent
  // stand.
  return false;
}

// No callsign, ghost or report test here: whoever is parked on the stand gives way.
bool lf_removeParkedOnStand(const ParkPosition& stand, LiveAircraft& existing) {
  if (!gf_isParkedLive(existing) || existing.standId != stand.id) return false;
  lf_log(fmt::format("{:8}: {:8} removed {}", stand.name, existing.identity.callsign, gf_trafficClockHms()));
  gf_removeAiAircraft(existing);
  return true;
}

// The counterpart of lf_adjacentParkedBlocks with the priority reversed: if the wings touch, the
// neighbour goes and the parking aircraft stays.
void lf_adjacentParkedRemoval(const ParkPosition& adjacent, const LiveAircraft& parking, const ParkPosition& stand,
                              LiveAircraft& existing) {
  if (!gf_isParkedLive(existing) || existing.standId != adjacent.id) return;
  if (gf_wingsTouch(adjacent, stand, existing, parking)) {
    lf_log(fmt::format("{:8}: {:8} removed by adjacent parking {} {}", adjacent.name, existing.identity.callsign,
                       parking.identity.callsign, gf_utcTimeNow()));
    gf_removeAiAircraft(existing);
    return;
  }
  lf_log(
      fmt::format("{:8}: {:8} stays, while live {} at adjacent, and possibly colliding {}, is parking, but "
                  "wingspans fit",
                  adjacent.name, existing.identity.callsign, parking.identity.callsign, stand.name));
}

// True means the newcomer may be placed. The stand's own occupant is settled before the
// overlapping stands are looked at, so it may already have been removed when a neighbour then
// refuses.
bool gf_claimStandAtPlacement(LiveAircraft& newcomer, const ParkPosition& stand) {
  bool refused = false;
  // The address test skips the newcomer's own record, which would otherwise match by callsign.
  for (LiveAircraft& e : liveAircraft)
    if (&e != &newcomer && lf_standClaim(stand, newcomer.identity.callsign, refused, e)) break;
  if (refused) return false;
  for (const std::int32_t id : stand.overlapping) {
    const ParkPosition* adjacent = gf_standById(id);
    // An overlapping id without a loaded stand is skipped and blocks nothing.
    if (adjacent == nullptr) continue;
    for (LiveAircraft& e : liveAircraft)
      if (&e != &newcomer && lf_adjacentParkedBlocks(*adjacent, newcomer, stand, refused, e)) break;
    if (refused) return false;
  }
  return true;
}

// Cannot refuse, unlike gf_claimStandAtPlacement: the aircraft is already parking, so the others
// make room.
void gf_clearStandForParking(LiveAircraft& parking, const ParkPosition& stand) {
  for (LiveAircraft& e : liveAircraft)
    if (&e != &parking && lf_removeParkedOnStand(stand, e)) break;
  for (const std::int32_t id : stand.overlapping) {
    const ParkPosition* adjacent = gf_standById(id);
    if (adjacent == nullptr) continue;
    // No early stop: each live aircraft is tested against the adjacent stand.
    for (LiveAircraft& e : liveAircraft)
      if (&e != &parking) lf_adjacentParkedRemoval(*adjacent, parking, stand, e);
  }
}

}  // namespace kvt
