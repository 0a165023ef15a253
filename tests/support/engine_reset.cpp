#include "tests/support/engine_reset.h"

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

}  // namespace kvt::test
