/*
 * Counts the aircraft holding each stand in the live and static lists and compares that with the
 * stand's own occupied flag, returning a text for the first mismatch. Only the stands are locked
 * here, so the aircraft lists must not change during the call.
 */
#include "tests/support/occupancy_check.h"

#include <fmt/format.h>

#include <mutex>

#include "airports/park_airports.h"
#include "traffic/ai_engine.h"

namespace kvt::test {

std::string gf_occupancyMismatch() {
  std::lock_guard lock(g_parkPositionsMutex);
  for (const LiveAircraft& a : liveAircraft)
    if (a.occupiesStand && a.liveState != LiveState::Parking && a.liveState != LiveState::Parked)
      return fmt::format("{} holds stand {} in state {}", a.identity.callsign, a.standId, gf_stateNumber(a.liveState));
  for (const ParkPosition& p : g_parkPositions) {
    int holders = 0;
    for (const LiveAircraft& a : liveAircraft) holders += a.occupiesStand && a.standId == p.id ? 1 : 0;
    for (const AiAircraft& s : staticAircraft) holders += s.occupiesStand && s.standId == p.id ? 1 : 0;
    if (holders > 1) return fmt::format("{} has {} holders", p.name, holders);
    // More than one holder has already returned above, so this catches a held stand marked free or
    // an unheld one marked occupied.
    if ((holders == 1) != p.occupied)
      return fmt::format("{} is {} with {} holders", p.name, p.occupied ? "occupied" : "free", holders);
  }
  return {};
}

}  // namespace kvt::test
