// A live flight and a static aircraft showing the same aircraft: the static one goes. Checked once
// per second for one queued live flight (same coupled hex id, registration or callsign texts) and
// every 61 seconds for every live aircraft on the ground (its static twin). Main-loop thread only.
#include <fmt/format.h>

#include "core/day_slot.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {
namespace {

const char* lf_groundText(const LiveAircraft& live) { return live.onGround ? "on ground" : "airborne"; }

void lf_log(const std::string& text) {
  if (g_logKey.value()) gf_logLine(text);
}

}  // namespace

// Tries hex id, then registration, then callsign texts, and the first match decides. It only logs
// and answers: the log line already says "removed", so a caller that gets true has to do the
// removal itself.
bool isSameAircraft(const LiveAircraft& live, const SameAircraftProbe& probe, const AiAircraft& parked) {
  if (parked.objectState != AiObjectState::InSimulator) return false;
  const FlightIdentity& l = live.identity;
  const FlightIdentity& s = parked.identity;
  // The stored hex id counts only while the coupled flag is set.
  if (parked.coupled && parked.coupledHexId == live.hexId) {
    lf_log(fmt::format("{:8}: {:8} removed, new {} {} has same hexid", gf_standNameOf(parked), s.callsign,
                       lf_groundText(live), l.callsign));
    return true;
  }
  // Without the empty test, two records that both lack a registration would count as one aircraft.
  if (!l.registration.empty() && s.registration == l.registration) {
    lf_log(fmt::format("{:8}: {:8} {} removed, new {} {} has same regcode {}", gf_standNameOf(parked), s.callsign,
                       s.registration, lf_groundText(live), l.callsign, l.registration));
    return true;
  }
  // No empty test is needed here, because gf_checkNextQueuedFlight turns away a live flight
  // without a callsign before it calls.
  const bool sameCallsign = s.callsign2 == l.callsign || s.callsign3 == l.callsign;
  const bool coupledCallsign = !l.callsign3.empty() && (l.callsign3 == s.callsign2 || l.callsign3 == s.callsign3);
  // The probe is the live callsign less its last character: a ghost callsign "ABC12X" is compared
  // as "ABC12". A one-character callsign leaves an empty probe, which must not match empty static
  // texts.
  const bool ghostCallsign = gf_isGhostCallsign(l.callsign) && !probe.callsign.empty() &&
                             (s.callsign2 == probe.callsign || s.callsign3 == probe.callsign);
  if (!sameCallsign && !coupledCallsign && !ghostCallsign) return false;
  lf_log(fmt::format("{:8}: {:8} \"{} {}\" removed, new {} {} \"{} {}\" has {} callsign {}", gf_standNameOf(parked),
                     s.callsign, s.callsign2, s.callsign3, lf_groundText(live), l.callsign, l.callsign2, l.callsign3,
                     s.callsign2 == l.callsign ? "same" : "coupled", gf_trafficClockHms()));
  return true;
}

void gf_checkNextQueuedFlight() {
  if (g_staticCheckQueue.empty()) return;
  const HexId hexId = g_staticCheckQueue.front();
  // Taken off before the lookup, so a flight that has since left the list uses up its turn instead
  // of blocking the queue.
  g_staticCheckQueue.pop_front();
  LiveAircraft* live = gf_findLiveByHexId(hexId);
  if (live == nullptr) return;
  // The flag limits the coupled-callsign search to one run per record, however often the flight is
  // queued.
  if (live->identity.flag == 0) {
    lf_searchForCoupledCsAroundThisTime(g_nowSlot.load(), *live);
    live->identity.flag = 1;
  }
  const std::string& callsign = live->identity.callsign;
  // Ends the check for hex id and registration too.
  if (callsign.empty()) return;
  const SameAircraftProbe probe{callsign.substr(0, callsign.size() - 1),
                                static_cast<std::uint8_t>(live->onGround ? 1 : 0)};
  for (AiAircraft& parked : staticAircraft) {
    if (isSameAircraft(*live, probe, parked)) {
      gf_removeAiAircraft(parked);
      // One queue entry removes at most one static aircraft, and the loop does not touch the list
      // after the removal.
      return;
    }
  }
}

void gf_removeStaticTwin(LiveAircraft& live) {
  if (!live.onGround || live.objectState != AiObjectState::InSimulator) return;
  // A live "ABC12" looks for a static aircraft called "ABC12*"; an equal, non-empty registration
  // also makes a twin.
  const std::string twin = live.identity.callsign + "*";
  const std::string& registration = live.identity.registration;
  for (AiAircraft& parked : staticAircraft) {
    if (parked.objectState != AiObjectState::InSimulator) continue;
    if (parked.identity.callsign == twin || (!registration.empty() && parked.identity.registration == registration)) {
      gf_removeAiAircraft(parked);
      return;
    }
  }
}

}  // namespace kvt
