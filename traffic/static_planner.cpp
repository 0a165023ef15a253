// The static parking planner: how many parked aircraft the park airport gets and which learned
// aircraft stands where, searched at the current half hour of the week and then further back up to
// "MAX_FIT", first among real uses and then, when still short and allowed, among soft ones.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "airports/park_airports.h"
#include "core/status_snapshot.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "core/text.h"
#include "core/ui_seam.h"
#include "links/rt_readers.h"
#include "links/sim_user_aircraft.h"
#include "traffic/ai_engine.h"
#include "traffic/static_parking.h"

namespace kvt {

std::vector<PlannedStatic> plannedStatics;
std::vector<StaticStayer> g_staticStayers;
std::vector<StaticRemoval> g_staticRemovals;
std::unordered_set<std::string> g_liveCallsigns;
std::int32_t g_realFit = 0;
std::int32_t g_softFit = -1;
std::atomic<bool> g_softPositionsUsed{false};

namespace {

// Half-hour slots and offsets are shown in hours: a slot s is the hour s x 0.5 + 0.5.
float lf_hours(std::int32_t halfHours) { return static_cast<float>(halfHours) * 0.5f + 0.5f; }

// "MAX_FIT" as the search reads it: no further back than the half hours of one day.
std::int32_t lf_maxFit() { return std::clamp(g_maxFit.value(), 0, kSlotsPerDay - 1); }

void lf_setSoftUsed(bool used) {
  if (g_softPositionsUsed.exchange(used) != used) gf_repaintAirport();
}

// Both average-fit figures unknown while the planner works.
void lf_averageFitsUnknown() {
  gf_publishAirportPanel([](AirportPanel& panel) {
    panel.staticFit = -1.0f;
    panel.liveFit = -1.0f;
  });
}

PlannedStatic lf_planned(FoundPosition&& f) {
  return PlannedStatic{f.offset,
                       std::move(f.airline),
                       std::move(f.type),
                       f.standId,
                       std::move(f.callsign),
                       std::move(f.callsign2),
                       std::move(f.registration),
                       f.stays};
}

// Positions beyond what is wanted are dropped from the end.
void lf_trim(std::vector<FoundPosition>& accumulated, std::int32_t wanted, std::int32_t already) {
  const std::int32_t room = std::max(0, wanted - already);
  if (static_cast<std::int32_t>(accumulated.size()) > room) accumulated.resize(static_cast<std::size_t>(room));
}

}  // namespace

DaySlot lf_dayHeader() {
  const DaySlot now = g_nowSlot.load();
  const auto weekday = static_cast<int>(gf_weekdayOf(now));
  gf_logLine(fmt::format("\n{} (utc) It is day {} ({}), {} hours", gf_trafficClockHms(), weekday, gf_dayName(weekday),
                         gf_formatNumber(lf_hours(static_cast<std::int32_t>(gf_slotOf(now))))));
  return now;
}

void lf_clearPlanSets() {
  g_trafficReader.collectCallsigns.store(false);
  std::set<std::string> seen = g_trafficReader.takeSeenCallsigns();
  g_liveCallsigns.clear();
  g_liveCallsigns.reserve(seen.size());
  for (auto it = seen.begin(); it != seen.end();) g_liveCallsigns.insert(std::move(seen.extract(it++).value()));
}

void lf_markReservedStands() {
  const std::string reserved = g_reservedStand.value();
  const std::string user = gf_standNameAtPosition(g_userAircraft.latitude, g_userAircraft.longitude);
  for (ParkPosition& p : g_parkPositions) {
    if (!reserved.empty() && p.name == reserved) p.reserved = true;
    if (!user.empty() && user != reserved && p.name == user) p.reserved = true;
  }
}

std::int32_t lf_wantedStatics() {
  const std::int32_t custom = g_customParkingPercentage.value();
  const std::int32_t p = custom >= 0 ? custom : g_parkingPercentage.value();
  const auto n = static_cast<std::int32_t>(g_parkPositions.size());
  std::int32_t c;
  if (n == 1 || (n < 4 && p < 50)) c = 1;
  else c = static_cast<std::int32_t>(std::lround(static_cast<double>(n) * p / 100.0));
  std::int32_t result = c;
  std::int32_t shownPercent = p;
  const std::int32_t cap = g_customMaxPark.value();
  if (cap != -1) {
    result = std::min(cap, c);
    shownPercent = n == 0 ? 0 : static_cast<std::int32_t>(std::lround(static_cast<double>(result) * 100.0 / n));
  }
  g_maxPark = result;
  gf_publishAirportPanel([result, shownPercent](AirportPanel& panel) {
    panel.maxPark = result;
    panel.maxParkPercent = shownPercent;
  });
  return result;
}

bool lf_findPositions(DaySlot now, bool soft, std::int32_t target, std::vector<FoundPosition>& pass,
                      std::vector<FoundPosition>& accumulated) {
  StandSearch search(accumulated);
  return lf_findPositions(search, now, soft, target, pass, accumulated);
}

bool lf_findPositions(StandSearch& search, DaySlot now, bool soft, std::int32_t target,
                      std::vector<FoundPosition>& pass, std::vector<FoundPosition>& accumulated) {
  // Each pass starts empty: what an earlier pass left here is already part of the accumulated list.
  pass.clear();
  const std::int32_t takenBefore = gf_takenStandCount();
  // Each position found takes one stand that was free: the count goes on from here.
  std::int32_t taken = takenBefore;
  const std::int32_t maxFit = lf_maxFit();
  search.restart(accumulated);
  bool ok = false;
  std::int32_t i = 0;
  for (;; ++i) {
    taken += search.search(now, soft, i, pass);
    if (taken >= target) {
      ok = true;
      break;
    }
    for (const FoundPosition& f : pass) search.addEarlier(f);
    std::move(pass.begin(), pass.end(), std::back_inserter(accumulated));
    pass.clear();
    if (i >= maxFit) break;
  }
  if (soft) {
    g_softFit = i;
  } else {
    g_realFit = i;
    g_softFit = -1;
  }
  const std::int32_t k = taken - takenBefore;
  if (k > 0) {
    const auto slot = static_cast<std::int32_t>(gf_slotOf(now));
    const std::string where = g_week.value() ? std::string(", week") : fmt::format(", day {}", gf_weekdayOf(now));
    gf_logLine(fmt::format("{} {} position{} found, Max fit={} hours{}{}", k, soft ? "soft" : "real", k > 1 ? "s" : "",
                           gf_formatNumber(lf_hours(maxFit)), where,
                           fmt::format(", hh:{} or {} hrs fit: {} hour", slot, gf_formatNumber(lf_hours(slot)),
                                       gf_formatNumber(lf_hours(i)))));
  }
  lf_setSoftUsed(soft && k > 0);
  return ok;
}

void lf_planStatics(DaySlot now, std::int32_t wanted, std::int32_t already) {
  std::vector<FoundPosition> pass;
  std::vector<FoundPosition> accumulated;
  // Both passes share what the searches compare against: nothing of it changes in between.
  StandSearch search(accumulated);
  auto finish = [&](bool ok) {
    if (ok) std::move(pass.begin(), pass.end(), std::back_inserter(accumulated));
    pass.clear();
    lf_trim(accumulated, wanted, already);
  };
  finish(lf_findPositions(search, now, false, wanted, pass, accumulated));
  if (static_cast<std::int32_t>(accumulated.size()) + already < wanted && (g_parkSoft.value() || g_parkFake.value()))
    finish(lf_findPositions(search, now, true, wanted, pass, accumulated));
  plannedStatics.reserve(plannedStatics.size() + accumulated.size());
  for (FoundPosition& f : accumulated) plannedStatics.push_back(lf_planned(std::move(f)));
}

void gf_sortPlanByOffset(bool ascending) {
  // The entries are large: their order is found on indices, and each entry moves once.
  std::vector<std::uint32_t> order(plannedStatics.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [ascending](std::uint32_t a, std::uint32_t b) {
    const std::int32_t x = plannedStatics[a].offset, y = plannedStatics[b].offset;
    return ascending ? x < y : x > y;
  });
  std::vector<PlannedStatic> sorted;
  sorted.reserve(std::max(plannedStatics.capacity(), order.size()));
  for (const std::uint32_t i : order) sorted.push_back(std::move(plannedStatics[i]));
  plannedStatics.swap(sorted);
}

void gf_calculateStaticParking() {
  const DaySlot now = lf_dayHeader();
  gf_showMessage("Making changes to airport parking parameters is disabled while static parking takes place ...",
                 false);
  lf_clearPlanSets();
  lf_calculatePlan(now);
}

void lf_calculatePlan(DaySlot now) {
  plannedStatics.clear();
  g_liveStayers.clear();
  g_staticStayers.clear();
  lf_averageFitsUnknown();
  lf_setSoftUsed(false);
  gf_beginPlanningCycle();
  lf_markReservedStands();
  const std::int32_t wanted = lf_wantedStatics();
  if (wanted > static_cast<std::int32_t>(plannedStatics.size()))
    lf_planStatics(now, wanted, static_cast<std::int32_t>(plannedStatics.size()));
  gf_sortPlanByOffset(true);
  if (static_cast<std::int32_t>(plannedStatics.size()) > wanted)
    plannedStatics.resize(static_cast<std::size_t>(std::max(0, wanted)));
  const auto n = static_cast<std::int32_t>(plannedStatics.size());
  const auto stands = static_cast<std::int32_t>(g_parkPositions.size());
  const std::int32_t percent = stands == 0 ? 0 : static_cast<std::int32_t>(std::lround(n * 100.0 / stands));
  if (n <= 0) {
    gf_logLine("no parking positions found");
    gf_enableControls();
    return;
  }
  gf_logLine(fmt::format("{} positions ({}% vs wanted {}%, with Max fit={} hours)\n", n, percent,
                         g_parkingPercentage.value(), gf_formatNumber(lf_hours(lf_maxFit()))));
  // The placement takes from the back: the best fit goes first.
  gf_sortPlanByOffset(false);
  // Busy since the park airport was chosen; the message above stays on the message line.
  if (!g_parkingBusy.load()) gf_disableControls();
}

bool gf_planEmpty() { return plannedStatics.empty(); }

}  // namespace kvt
