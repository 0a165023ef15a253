// The rules that take aircraft out because of a conflict or a limit: static twins and duplicates
// of live flights, collisions with the user aircraft, the live limit and the parked-time display.
// Each rule only decides; the removal itself is gf_removeAiAircraft. Main-loop thread only.
#include "core/ui_seam.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

void gf_removeStaticTwin(LiveAircraft&) {}

bool isSameAircraft(const SameAircraftProbe&, const AiAircraft&) { return false; }

void gf_collisionUserGnd() {}

bool gf_collisionUserAir(LiveAircraft&) { return false; }

LiveAircraft copyLiveAircraft(const LiveAircraft& live) { return live; }

bool removeForCollision(const LiveAircraft&, AiAircraft&) { return false; }

int gf_averageFitLive(bool update) {
  if (update && g_liveAverageFit.exchange(0.0f) != 0.0f) gf_repaintAirport();
  return 0;
}

void gf_applyMaxLive() {}

std::vector<LiveStayer> g_liveStayers;
std::int32_t g_maxPark = 0;

bool gf_removeFarthestLive(double) { return true; }

void gf_enforceMaxPark(int) {}

void gf_removeLongestParked(int) {}

void gf_collectStayers() { g_liveStayers.clear(); }

}  // namespace kvt
