// The static parked aircraft of the park airport: their removal all at once, the reserved stand of
// the user, and the static average-fit display. Main-loop thread only.
#include <vector>

#include "airports/park_airports.h"
#include "core/status_snapshot.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/static_parking.h"

namespace kvt {

void gf_removeAllStatics() {
  // Nothing planned is placed afterwards either.
  plannedStatics.clear();
  // The drop of a queued creation erases records and moves others into their places: the walk
  // goes by hex id, so each record is visited once and none is skipped.
  std::vector<HexId> hexIds;
  hexIds.reserve(staticAircraft.size());
  for (const AiAircraft& parked : staticAircraft) hexIds.push_back(parked.hexId);
  for (const HexId hexId : hexIds) {
    AiAircraft* parked = gf_findStaticByHexId(hexId);
    if (parked == nullptr) continue;
    if (parked->objectState == AiObjectState::InSimulator) {
      gf_removeAiAircraft(*parked);
    } else if (parked->objectState == AiObjectState::CreationQueued) {
      const std::string callsign = parked->identity.callsign;
      if (!gf_dropQueuedStatic(callsign)) parked->removeWhenCreated = true;
    }
  }
}

void gf_freeReservedStand() {
  const std::string reserved = g_reservedStand.value();
  if (reserved.empty()) return;
  const ParkPosition* stand = nullptr;
  for (const ParkPosition& p : g_parkPositions)
    if (p.name == reserved) stand = &p;
  if (stand == nullptr) return;
  const std::int32_t id = stand->id;
  for (AiAircraft& parked : staticAircraft) {
    if (parked.standId == id && parked.objectState == AiObjectState::InSimulator) {
      gf_removeAiAircraft(parked);
      return;
    }
  }
  for (LiveAircraft& live : liveAircraft) {
    if (live.standId == id && live.liveState == LiveState::Parked && live.objectState == AiObjectState::InSimulator) {
      gf_removeAiAircraft(live);
      return;
    }
  }
}

int gf_averageFitStatic(bool update) {
  const DaySlot now = g_nowSlot.load();
  int count = 0;
  std::int64_t halfHours = 0;
  for (const AiAircraft& parked : staticAircraft) {
    if (parked.objectState != AiObjectState::InSimulator && parked.objectState != AiObjectState::RemovalRequested)
      continue;
    ++count;
    // An aircraft parked later than now (a clock that went back) adds nothing.
    if (!gf_parkedLater(parked.parkedSince, now)) halfHours += gf_slotDistance(parked.parkedSince, now);
  }
  if (update && !g_week.value()) {
    const float fit = count == 0 ? 0.0f : static_cast<float>(halfHours) / (2.0f * static_cast<float>(count)) + 0.5f;
    gf_publishAirportPanel([fit](AirportPanel& panel) { panel.staticFit = fit; });
  }
  return count;
}

}  // namespace kvt
