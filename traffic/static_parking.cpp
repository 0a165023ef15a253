// The static parked aircraft of the park airport: their removal, the reserved stand of the user,
// the planner's adjustments and the static average-fit display. Main-loop thread only.
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

void gf_removeAllStatics() {
  for (AiAircraft& parked : staticAircraft)
    if (parked.objectState != AiObjectState::RemovalRequested) gf_removeAiAircraft(parked);
}

void gf_freeReservedStand() {}

void gf_parkingAdjustments() {}

int gf_averageFitStatic(bool update) {
  if (update && !g_week.value() && g_staticAverageFit.exchange(0.0f) != 0.0f) gf_repaintAirport();
  return 0;
}

}  // namespace kvt
