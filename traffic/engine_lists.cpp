// The engine's lists and their lookups, the erase of records, the stands as the engine marks
// them, the park airport as the engine reads it, and the livery titles it keeps.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "airports/park_airports.h"
#include "core/settings_keys.h"
#include "links/sim_user_aircraft.h"
#include "liveries/livery_matching.h"
#include "refdata/airport_list.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"

namespace kvt {

std::vector<LiveAircraft> liveAircraft;
std::vector<AiAircraft> staticAircraft;
CreationOutbox g_creationOutbox;
PlacedCreations pendingCreations{g_creationOutbox};
BuiltCreations liveCreateQueue{g_creationOutbox};
StaticCreations staticCreateQueue{g_creationOutbox};
std::vector<SettlingEntry> settlingObjects;

namespace {

// Object id -> index into liveAircraft, sorted by object id; rebuilt after a change of the list.
std::vector<std::pair<ObjectId, std::uint32_t>> g_objectIndex;
bool g_objectIndexStale = true;

// Hex id -> index into liveAircraft: a hint, checked against the record on every use, so a list
// changed in any way (an erase moves the last record into the gap) never gives a wrong record; a hint
// that fails is set again by a walk of the list. Every traffic report looks its flight up here.
std::unordered_map<HexId, std::uint32_t> g_hexIndex;
// Hints for erased records are dropped all at once when there are this many more than records.
constexpr std::size_t kStaleHexHints = 256;

LiveryMatcher g_matcher;

void lf_rebuildObjectIndex() {
  g_objectIndex.clear();
  for (std::size_t i = 0; i < liveAircraft.size(); ++i) {
    if (liveAircraft[i].objectId != kNoObject)
      g_objectIndex.emplace_back(liveAircraft[i].objectId, static_cast<std::uint32_t>(i));
  }
  std::sort(g_objectIndex.begin(), g_objectIndex.end());
  g_objectIndexStale = false;
}

}  // namespace

std::int64_t gf_legTicks(double ticks, std::int64_t lo) {
  if (!(ticks >= static_cast<double>(lo))) return lo;  // NaN too
  if (ticks >= static_cast<double>(kMaxLegTicks)) return kMaxLegTicks;
  return static_cast<std::int64_t>(std::llround(ticks));
}

LiveAircraft* gf_findLiveByHexId(HexId hexId) {
  const auto hint = g_hexIndex.find(hexId);
  if (hint != g_hexIndex.end() && hint->second < liveAircraft.size() && liveAircraft[hint->second].hexId == hexId)
    return &liveAircraft[hint->second];
  if (g_hexIndex.size() > liveAircraft.size() + kStaleHexHints) g_hexIndex.clear();
  for (std::size_t i = 0; i < liveAircraft.size(); ++i) {
    if (liveAircraft[i].hexId == hexId) {
      g_hexIndex[hexId] = static_cast<std::uint32_t>(i);
      return &liveAircraft[i];
    }
  }
  g_hexIndex.erase(hexId);
  return nullptr;
}

LiveAircraft* gf_findLiveByObjectId(ObjectId objectId) {
  if (objectId == kNoObject) return nullptr;
  if (g_objectIndexStale || g_objectIndex.capacity() < liveAircraft.capacity()) {
    if (g_objectIndex.capacity() < liveAircraft.capacity()) g_objectIndex.reserve(liveAircraft.capacity());
    lf_rebuildObjectIndex();
  }
  auto it = std::lower_bound(g_objectIndex.begin(), g_objectIndex.end(), std::make_pair(objectId, std::uint32_t{0}));
  if (it == g_objectIndex.end() || it->first != objectId || it->second >= liveAircraft.size()) return nullptr;
  LiveAircraft& live = liveAircraft[it->second];
  return live.objectId == objectId ? &live : nullptr;
}

AiAircraft* gf_findStaticByHexId(HexId hexId) {
  for (AiAircraft& a : staticAircraft)
    if (a.hexId == hexId) return &a;
  return nullptr;
}

void gf_liveListChanged() { g_objectIndexStale = true; }

void gf_eraseLiveAt(std::size_t index) {
  if (index >= liveAircraft.size()) return;
  gf_freeStand(liveAircraft[index]);
  if (index + 1 != liveAircraft.size()) liveAircraft[index] = std::move(liveAircraft.back());
  liveAircraft.pop_back();
  gf_liveListChanged();
}

void gf_eraseLive(const LiveAircraft& live) {
  const auto index = static_cast<std::size_t>(&live - liveAircraft.data());
  gf_eraseLiveAt(index);
}

void gf_eraseStaticAt(std::size_t index) {
  if (index >= staticAircraft.size()) return;
  gf_freeStand(staticAircraft[index]);
  if (index + 1 != staticAircraft.size()) staticAircraft[index] = std::move(staticAircraft.back());
  staticAircraft.pop_back();
}

void gf_eraseFlaggedLive() {
  for (LiveAircraft& live : liveAircraft)
    if (live.erase) gf_freeStand(live);
  std::erase_if(liveAircraft, [](const LiveAircraft& live) { return live.erase; });
  gf_liveListChanged();
}

ParkPosition* gf_standById(std::int32_t id) {
  if (id <= 0) return nullptr;
  // Stand ids are 1..n in list order once loaded; any other list is searched.
  if (static_cast<std::size_t>(id) <= g_parkPositions.size()) {
    ParkPosition& p = g_parkPositions[static_cast<std::size_t>(id - 1)];
    if (p.id == id) return &p;
  }
  for (ParkPosition& p : g_parkPositions)
    if (p.id == id) return &p;
  return nullptr;
}

void gf_occupyStand(AiAircraft& aircraft) {
  std::lock_guard lock(g_parkPositionsMutex);
  if (ParkPosition* p = gf_standById(aircraft.standId)) {
    p->occupied = true;
    aircraft.occupiesStand = true;
  }
}

void gf_freeStand(AiAircraft& aircraft) {
  if (!aircraft.occupiesStand) return;
  aircraft.occupiesStand = false;
  std::lock_guard lock(g_parkPositionsMutex);
  if (ParkPosition* p = gf_standById(aircraft.standId)) p->occupied = false;
}

std::string gf_standNameOfId(std::int32_t id) {
  if (id == 0) return "sid==0?";
  std::lock_guard lock(g_parkPositionsMutex);
  const ParkPosition* p = gf_standById(id);
  return p ? p->name : "unknown";
}

std::string gf_standNameOf(const AiAircraft& aircraft) { return gf_standNameOfId(aircraft.standId); }

bool gf_parkAirportSet() { return !g_parkAirport.empty(); }
GeoPoint gf_parkAirportAt() { return g_parkAirportPosition; }
double gf_parkAirportAltitudeFt() { return g_parkAirportAltitude; }

std::string gf_parkAirportIata() {
  if (!gf_parkAirportSet()) return {};
  const auto airport = gf_findAirport(g_parkAirport.value());
  return airport ? airport->iata : std::string();
}

const UserAircraftState& gf_aiUser() { return g_userAircraft; }

void gf_setLiveryMatcher(LiveryMatcher matcher) { g_matcher = std::move(matcher); }

std::string_view gf_matchLiveryTitle(AircraftPerfData& aircraft) {
  if (g_matcher) return g_matcher(aircraft);
  matchLivery(aircraft);
  return aircraft.liveryTitle;
}

std::string_view gf_matchStaticLiveryTitle(AircraftPerfData& aircraft, std::string_view standName, bool cargoStand) {
  if (g_matcher) return g_matcher(aircraft);
  if (!matchStaticLivery(aircraft, MatchStand{standName, cargoStand})) return {};
  return aircraft.liveryTitle;
}

std::string_view gf_keptTitle(std::string_view title) {
  // Node-based: a stored text never moves, so the views handed out stay valid for good.
  static std::unordered_set<std::string> kept;
  return *kept.emplace(title).first;
}

bool gf_categoryWanted(ModelCategory category) {
  switch (category) {
    case kCategoryBuzjet:
    case kCategoryLarge:
    case kCategoryHeavy: return true;
    case kCategoryOther: return g_lightAircraft.value();
    case kCategoryRotorcraft: return g_helicopters.value();
    case kCategoryHighPerformance: return g_highPerfAircraft.value();
    default: return false;
  }
}

}  // namespace kvt
