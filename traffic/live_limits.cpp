// The limits: MAX_LIVE on the live aircraft in the simulator and on their way there, the backlog
// of live creations, the wanted number of parked aircraft at the park airport, the time a live
// aircraft may stay parked at a renewal, and the parked-time figure of the window. Main-loop
// thread only.
#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "core/status_snapshot.h"
#include "core/day_slot.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

std::vector<LiveStayer> g_liveStayers;
std::int32_t g_maxPark = 0;

namespace {

// A farther aircraft must lie at least this much farther to become the candidate (nm).
constexpr double kFartherNm = 0.1;
// System time stamps count 100 ns.
constexpr std::int64_t kStampsPerSecond = 10000000;
constexpr std::int64_t kStampsPerMinute = 60 * kStampsPerSecond;
// Minutes a parked live aircraft may stay at a renewal: heavies longer.
constexpr std::int32_t kStayMinutesHeavy = 180;
constexpr std::int32_t kStayMinutesOther = 90;

double lf_userDistanceNm(const GeoPoint& at) {
  const UserAircraftState& u = gf_aiUser();
  return GeoPoint{u.latitude, u.longitude}.distanceNm(at);
}

// The parked live aircraft in list order.
std::vector<LiveAircraft*> lf_parkedLive() {
  std::vector<LiveAircraft*> out;
  for (LiveAircraft& live : liveAircraft)
    if (gf_isParkedLive(live)) out.push_back(&live);
  return out;
}

// The parked live aircraft, longest parked first; equal ones keep their list order.
std::vector<LiveAircraft*> lf_parkedLongestFirst(std::int64_t now) {
  std::vector<LiveAircraft*> parked = lf_parkedLive();
  std::stable_sort(parked.begin(), parked.end(), [now](const LiveAircraft* a, const LiveAircraft* b) {
    return (now - a->standTime) / kStampsPerSecond > (now - b->standTime) / kStampsPerSecond;
  });
  return parked;
}

// Weekday order of parked-since times: weekday 1 counts as later than weekday 7.
std::uint64_t lf_parkedKey(DaySlot slot) {
  const std::uint32_t day = gf_weekdayOf(slot) == 1 ? 8 : gf_weekdayOf(slot);
  return (static_cast<std::uint64_t>(day) << 32) | gf_slotOf(slot);
}

}  // namespace

namespace {

// Whether the record counts toward MAX_LIVE: in the simulator, or its creation under way (waiting in
// the engine, with the simulator link or settling) and not already on its way out.
bool lf_countsForLimit(const LiveAircraft& live) {
  if (live.erase || live.removeWhenCreated) return false;
  return live.objectState == AiObjectState::InSimulator || live.objectState == AiObjectState::CreationQueued;
}

// The candidate walk of the live limit: in list order, an aircraft whose distance exceeds the best
// so far by more than kFartherNm becomes the candidate; the best starts at the distance. Only
// aircraft in the simulator, unless those whose creation is under way are asked for too.
LiveAircraft* lf_farthestLive(double distanceNm, bool underWayToo) {
  LiveAircraft* candidate = nullptr;
  double best = distanceNm;
  for (LiveAircraft& live : liveAircraft) {
    if (underWayToo ? !lf_countsForLimit(live) : live.objectState != AiObjectState::InSimulator) continue;
    const double d = lf_userDistanceNm(live.at());
    if (d > best + kFartherNm) {
      candidate = &live;
      best = d;
    }
  }
  return candidate;
}

}  // namespace

std::int64_t gf_liveCountedForLimit() {
  return std::count_if(liveAircraft.begin(), liveAircraft.end(), lf_countsForLimit);
}

std::size_t gf_unansweredLiveCreations() {
  return static_cast<std::size_t>(std::count_if(liveAircraft.begin(), liveAircraft.end(), [](const LiveAircraft& a) {
    return a.objectState == AiObjectState::CreationQueued && a.objectId == kNoObject && !a.erase;
  }));
}

bool gf_farthestLiveBeyond(double distanceNm) { return lf_farthestLive(distanceNm, false) != nullptr; }

bool gf_removeFarthestLive(double distanceNm) {
  LiveAircraft* candidate = lf_farthestLive(distanceNm, false);
  if (candidate == nullptr) return true;
  gf_removeAiAircraft(*candidate);
  return false;
}

void gf_applyMaxLive() {
  const std::int32_t maxLive = g_maxLive.value();
  if (maxLive == g_maxLive.defaultValue) return;
  // Flights whose creation is under way count and may go as well: once created they would stay
  // beyond the limit, since nothing applies it again.
  for (std::int64_t n = gf_liveCountedForLimit() - maxLive; n > 0; --n) {
    LiveAircraft* farthest = lf_farthestLive(-1, true);
    if (farthest == nullptr) break;
    gf_removeAiAircraft(*farthest);
  }
}

void gf_enforceMaxPark(int newcomer) {
  const std::int64_t now = lf_systemTime100ns();
  const std::vector<LiveAircraft*> parked = lf_parkedLive();
  const auto p = static_cast<std::int64_t>(parked.size());
  if (!g_initialLoadOnly.value() && g_maxPark > 0 && p > 0 && newcomer + p > g_maxPark) {
    const std::vector<LiveAircraft*> longest = lf_parkedLongestFirst(now);
    LiveAircraft& out = *longest.front();
    gf_logLine(fmt::format("{:}: {:8} max park exceeded, removed", gf_standNameOf(out), out.identity.callsign));
    gf_removeAiAircraft(out);
  }
  std::vector<AiAircraft*> statics;
  for (AiAircraft& s : staticAircraft)
    if (s.objectState == AiObjectState::InSimulator || s.objectState == AiObjectState::RemovalRequested)
      statics.push_back(&s);
  const auto s = static_cast<std::int64_t>(statics.size());
  if (s == 0 || newcomer + p + s <= g_maxPark) return;
  // Ordered latest parked first, the last is the earliest: of equal ones the last in list order.
  std::stable_sort(statics.begin(), statics.end(), [](const AiAircraft* a, const AiAircraft* b) {
    return lf_parkedKey(a->parkedSince) > lf_parkedKey(b->parkedSince);
  });
  AiAircraft& earliest = *statics.back();
  if (earliest.objectState == AiObjectState::InSimulator) gf_removeAiAircraft(earliest);
}

void gf_removeLongestParked(int count) {
  const std::vector<LiveAircraft*> longest = lf_parkedLongestFirst(lf_systemTime100ns());
  const std::size_t n = std::min(longest.size(), static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t i = 0; i < n; ++i) {
    LiveAircraft& out = *longest[i];
    gf_logLine(fmt::format("live parked {} at {} removed", out.identity.logLine(), gf_standNameOf(out)));
    gf_removeAiAircraft(out);
  }
}

void gf_collectStayers() {
  g_liveStayers.clear();
  const std::int64_t now = lf_systemTime100ns();
  for (LiveAircraft* live : lf_parkedLive()) {
    if (live->reportAtStand) {
      g_liveStayers.push_back(LiveStayer{live->identity.callsign, live->standId, 0});
      continue;
    }
    const auto minutes = static_cast<std::int32_t>((now - live->standTime) / kStampsPerMinute);
    const std::int32_t limit = live->category == kCategoryHeavy ? kStayMinutesHeavy : kStayMinutesOther;
    if (g_initialLoadOnly.value() || minutes <= limit)
      g_liveStayers.push_back(LiveStayer{live->identity.callsign, live->standId, minutes});
    else gf_removeAiAircraft(*live);
  }
  std::stable_sort(g_liveStayers.begin(), g_liveStayers.end(),
                   [](const LiveStayer& a, const LiveStayer& b) { return a.minutesParked < b.minutesParked; });
}

int gf_averageFitLive(bool update) {
  const std::vector<LiveAircraft*> parked = lf_parkedLive();
  if (update) {
    float fit = 0.0f;
    if (!parked.empty()) {
      const DaySlot now = g_nowSlot.load();
      const std::int64_t slots = std::accumulate(
          parked.begin(), parked.end(), std::int64_t{0},
          [now](std::int64_t sum, const LiveAircraft* a) { return sum + gf_slotDistance(a->parkedSince, now); });
      fit = static_cast<float>(static_cast<double>(slots) / (2.0 * static_cast<double>(parked.size())) + 0.5);
    }
    gf_publishAirportPanel([fit](AirportPanel& panel) { panel.liveFit = fit; });
  }
  return static_cast<int>(parked.size());
}

}  // namespace kvt
