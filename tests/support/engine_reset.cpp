/*
 * Puts the engine's global lists, counters and stands into a known state around a test. The stands
 * are replaced under their mutex and their generation count goes up with each change, while the
 * aircraft lists are cleared without a lock.
 */
#include "tests/support/engine_reset.h"

#include <mutex>

#include "airports/park_airports.h"

#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/static_parking.h"

namespace kvt::test {

void gf_clearEngineLists() {
  staticAircraft.clear();
  liveAircraft.clear();
  gf_liveListChanged();
  plannedStatics.clear();
  g_staticStayers.clear();
  g_staticRemovals.clear();
  g_liveCallsigns.clear();
  g_liveStayers.clear();
  staticCreateQueue.clear();
  liveCreateQueue.clear();
  pendingCreations.clear();
  removeQueue.clear();
  g_staticCounter = 0;
  g_realFit = 0;
  g_softFit = -1;
  g_parkingBusy.store(false);
}

void gf_standsAsLoaded(std::vector<ParkPosition> stands) {
  // Both steps work on the local vector, so the lock below covers only the swap.
  lf_numberStands(stands);
  lf_markOverlappingStands(stands);
  std::lock_guard lock(g_parkPositionsMutex);
  g_parkPositions = std::move(stands);
  ++g_parkPositionsGeneration;
}

void gf_clearStands() {
  std::lock_guard lock(g_parkPositionsMutex);
  g_parkPositions.clear();
  ++g_parkPositionsGeneration;
}

}  // namespace kvt::test
