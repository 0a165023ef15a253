// Soft stand learning: a live aircraft near the park airport whose parking was not seen is
// recorded at the stand it most probably used. Main-loop thread only.
#include <algorithm>

#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/settings_keys.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/probable_stand.h"
#include "traffic/stand_options.h"

namespace kvt {

namespace {

// Only aircraft this close to the park airport (nautical miles) are learned.
constexpr double kSoftLearnRangeNm = 5.0;

// The first stand that remembers a soft use of the hex id, with that use.
ParkPosition* lf_standWithSoftUse(HexId hexId, StandUse& use) {
  for (ParkPosition& p : g_parkPositions) {
    auto it = p.softUses.find(hexId);
    if (it == p.softUses.end()) continue;
    use = it->second;
    return &p;
  }
  return nullptr;
}

// A real use of the registration at the half hour or one beside it is known already.
bool lf_realUseNearSlot(DaySlot slot, const std::string& registration) {
  const auto day = static_cast<std::int32_t>(gf_weekdayOf(slot));
  const auto h = static_cast<std::int32_t>(gf_slotOf(slot));
  return std::any_of(g_parkPositions.begin(), g_parkPositions.end(), [&](const ParkPosition& p) {
    return lf_findNearSlot(p.options, day, h, registration) != p.options.end();
  });
}

void lf_forgetSoftLearnSlot(HexId hexId) {
  std::erase_if(g_softLearnSlots, [hexId](const auto& entry) { return entry.first == hexId; });
}

}  // namespace

void gf_learnSoftOption(LiveAircraft& live) {
  if (!g_learnSoft.value() || !g_softLearningAllowed.load() || !gf_parkAirportSet() || live.standId != 0) return;
  if (live.at().distanceNm(gf_parkAirportAt()) > kSoftLearnRangeNm) return;
  const DaySlot now = gf_daySlotNow();
  const HexId hexId = live.hexId;
  StandUse earlier;
  if (ParkPosition* stand = lf_standWithSoftUse(hexId, earlier); stand != nullptr && earlier.slot != now) {
    if (lf_addSoftOption(stand->id, live, true, now)) {
      gf_noteSoftLearnSlot(hexId, now);
      return;
    }
  }
  if (!lf_softLearnThrottle(now, hexId, false)) return;
  if (lf_realUseNearSlot(now, live.identity.registration)) return;
  const ParkPosition* probable = lf_probableStand(now, live, true);
  if (probable == nullptr) return;
  if (!lf_addSoftOption(probable->id, live, false, now)) lf_forgetSoftLearnSlot(hexId);
}

}  // namespace kvt
