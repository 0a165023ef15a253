// A newer report of a known flight merged into its record, the livery change that a changed
// callsign or route brings, the livery choice, and the ghosts: a callsign ending in "_" is a
// second copy of a flight some feeds send.
#include <fmt/format.h>

#include <algorithm>

#include "core/day_slot.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "model/sim_not_created.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

bool gf_isGhostCallsign(const std::string& callsign) { return !callsign.empty() && callsign.back() == '_'; }

// The base is one character shorter than the ghost's own callsign, so a record that already
// carries the ghost callsign never matches itself. A flight on its way out does not count as
// present.
bool gf_isGhostOfPresent(const std::string& callsign) {
  if (!gf_isGhostCallsign(callsign)) return false;
  const std::string base = callsign.substr(0, callsign.size() - 1);
  return std::any_of(liveAircraft.begin(), liveAircraft.end(), [&](const LiveAircraft& a) {
    return a.identity.callsign == base && a.objectState != AiObjectState::RemovalRequested;
  });
}

void gf_removeGhost(const std::string& callsign) {
  const std::string ghost = callsign + "_";
  for (LiveAircraft& a : liveAircraft) {
    if (a.identity.callsign != ghost || a.objectState == AiObjectState::RemovalRequested) continue;
    if (g_logKey.value()) {
      if (a.liveState == LiveState::Parked)
        gf_logLine(fmt::format("{:8}: {:8} is a ghost and will be removed, continue with {}", gf_standNameOf(a), ghost,
                               callsign));
      else gf_logLine(fmt::format("          {:8} is a ghost and will be removed, continue with {}", ghost, callsign));
    }
    // Searched first so that a ghost met again is listed once.
    if (std::find(g_ghostCallsigns.begin(), g_ghostCallsigns.end(), ghost) == g_ghostCallsigns.end())
      g_ghostCallsigns.push_back(ghost);
    gf_removeAiAircraft(a);
    return;
  }
}

// Returns false in two cases: the new callsign is a ghost of a present flight, or the aircraft has
// been queued for removal and recreation. In all other cases it returns true, even when nothing
// was merged.
bool LiveAircraft::mergeReport(TrafficReport& report) {
  if (departing || approachSet) return true;
  FlightIdentity& in = report.identity;
  // No object exists yet, so the identity can change without a recreation. Route ends are
  // overwritten, registration and callsign only filled when empty.
  if (objectState == AiObjectState::NotCreated) {
    if (!in.destination.empty() && in.destination != identity.destination) identity.destination = in.destination;
    if (!in.origin.empty() && in.origin != identity.origin) identity.origin = in.origin;
    if (identity.registration.empty() && !in.registration.empty()) identity.registration = in.registration;
    if (identity.callsign.empty() && !in.callsign.empty()) identity.callsign = in.callsign;
    return true;
  }
  // While a creation or removal is under way nothing is merged, so a recreation is not started a
  // second time on top of the first.
  if (objectState != AiObjectState::InSimulator ||
      (liveState == LiveState::PushBack || liveState == LiveState::EnginesStarting))
    return true;

  bool filled = false;
  bool destinationDiffers = false;
  bool originDiffers = false;
  if (!in.destination.empty()) {
    if (identity.destination.empty()) {
      identity.destination = in.destination;
      filled = true;
    } else {
      destinationDiffers = identity.destination != in.destination;
    }
  }
  if (!in.origin.empty()) {
    if (identity.origin.empty()) {
      identity.origin = in.origin;
      filled = true;
    } else {
      originDiffers = identity.origin != in.origin;
    }
  }
  // Filling an empty end counts as a route change; a single differing end does not, both must
  // differ.
  bool routeChanged = filled;
  if (destinationDiffers && originDiffers) {
    const std::string iata = gf_parkAirportIata();
    // With park airport FRA, a record FRA-LHR and a report LHR-FRA, this is the way back: the
    // record keeps FRA-LHR and no livery change follows from the route.
    const bool returnLeg = !iata.empty() && identity.origin == iata && in.destination == identity.origin;
    if (!returnLeg) {
      identity.origin = in.origin;
      identity.destination = in.destination;
      routeChanged = true;
      if (onGround && liveState != LiveState::Parking && liveState != LiveState::Parked) {
        setState(LiveState::Taxi);
        // Steering toward the reference heading then holds the present heading until the next leg
        // sets a new one.
        referenceHeading = position.heading;
      }
    }
  }
  bool callsignChanged = false;
  // A registration sent in place of the callsign is no change.
  if (!in.callsign.empty() && in.callsign != identity.callsign && in.callsign != identity.registration) {
    identity.callsign = in.callsign;
    identity.callsign2 = in.callsign;
    identity.callsign3.clear();
    callsignChanged = true;
    if (gf_isGhostCallsign(identity.callsign)) {
      if (gf_isGhostOfPresent(identity.callsign)) return false;
    } else {
      gf_removeGhost(identity.callsign);
    }
  }
  if (!callsignChanged && !routeChanged) return true;
  // With the setting off the new identity stays, but the aircraft keeps its model.
  if (!g_guidChanges.value()) return true;
  if (g_logKey.value()) gf_logLine(fmt::format("          {}", identity.logLine()));
  liveryChange();
  recreateHeading = position.heading;
  useRecreateHeading = true;
  // The object id is about to go, so the lookup is cleared and the callsign kept in its place.
  if (objectId != kNoObject && objectId == g_lookupObjectId.load()) {
    g_lookupObjectId.store(kNoObject);
    g_lookupText.assign("");
    gf_repaintControls();
    g_callsign2ObjectId.set(identity.callsign);
    gf_showStringParameter(g_callsign2ObjectId);
  }
  removeQueue.push_back(objectId);
  return false;
}

// Prepares the queue for recreation: a restart report goes in front of the old front report, so
// the new object starts where the old one is and continues to the same target.
void LiveAircraft::liveryChange() {
  if (reports.empty()) return;
  PositionReport restart;
  if (liveState == LiveState::Parked) {
    if (reports.size() > 1) {
      gf_logLine(fmt::format("{:8}: {} {} livery change stream.size: {} !", gf_standNameOf(*this), identity.callsign,
                             gf_utcTimeNow(), reports.size()));
      reports.cutToFront();
    }
    // Both reports hold, so the recreated aircraft stays on its stand with its present heading.
    restart = reports.front();
    restart.hold = true;
    reports.front().hold = true;
    reports.front().track = position.heading * kRadToDeg;
  } else {
    restart = reports.front();
    restart.latitude = position.latitude;
    restart.longitude = position.longitude;
    restart.roll = position.bank;
    restart.rollValid = true;
    restart.altitude = position.altitude;
    // Holds only if the aircraft is already exactly there; otherwise the leg to it is still to be
    // flown.
    reports.front().hold =
        reports.front().latitude == position.latitude && reports.front().longitude == position.longitude;
  }
  restart.dueTick = gf_tickAfter(gf_now(), 1);
  reports.push_front(restart);
  objectState = AiObjectState::RemovedForRecreation;
}

bool LiveAircraft::chooseLivery() {
  if (!liveryTitle.empty()) return true;
  auto known = g_liveryByHexId.find(hexId);
  if (known != g_liveryByHexId.end()) {
    // A title marked as not created is forgotten, and the search below matches afresh.
    if (gf_isNotCreatedTitle(known->second)) {
      g_liveryByHexId.erase(known);
    } else {
      liveryTitle = gf_keptTitle(known->second);
      if (g_logKey.value() && !useRecreateHeading)
        gf_logLine(fmt::format("          {} =c= {}", identity.logLine(), known->second));
      return true;
    }
  }
  const std::string_view title = gf_matchLiveryTitle(*this);
  if (title.empty()) return false;
  liveryTitle = gf_keptTitle(title);
  // Remembered by hex id, so a later call for the same id with no title set skips the matching. A
  // failed match stores nothing.
  g_liveryByHexId[hexId] = std::string(title);
  return true;
}

}  // namespace kvt
