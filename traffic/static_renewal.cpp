// The static parked aircraft in the simulator: the placement that turns the parking plan into
// creations, one per creation slot; the renewal that re-plans the airport for the current half hour,
// keeps the static aircraft that still fit, replaces the others and trims the parking to the wanted
// count; and the engine's part of leaving the park airport.
#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "airports/park_airports.h"
#include "core/status_snapshot.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "links/sim_records.h"
#include "refdata/lookups.h"
#include "traffic/ai_engine.h"
#include "traffic/engine_state.h"
#include "traffic/stand_options.h"
#include "traffic/static_parking.h"

namespace kvt {

std::int32_t g_staticCounter = 0;

namespace {

// Static aircraft are numbered 0..9999; live flights have hex ids above that.
constexpr std::int32_t kStaticNumbers = static_cast<std::int32_t>(kMaxStaticHexId);

std::string lf_withoutTrailing(std::string text, char c) {
  while (!text.empty() && text.back() == c) text.pop_back();
  return text;
}

std::int32_t lf_previousWeekday(std::uint32_t weekday) {
  return weekday <= 1 ? 7 : static_cast<std::int32_t>(weekday) - 1;
}

void lf_stay(const AiAircraft& parked, bool departing) {
  const FlightIdentity& id = parked.identity;
  g_staticStayers.push_back(StaticStayer{id.callsign, id.callsign2, id.callsign3, id.registration, id.airline, id.type,
                                         parked.parkedSince, parked.standId, departing});
}

void lf_remove(const AiAircraft& parked) {
  g_staticRemovals.push_back(StaticRemoval{parked.identity.callsign, parked.standId});
}

// The plan's entries by stand id, in plan order, while the statics are judged: an entry that
// leaves the plan is only marked, and the plan keeps the others in their order when the judging
// is done, so the judging costs about the statics and the plan once.
class PlanByStand {
 public:
  PlanByStand() {
    m_dropped.assign(plannedStatics.size(), false);
    m_byStand.build(
        plannedStatics, [](const PlannedStatic& p) { return p.standId; }, [](const PlannedStatic&) { return true; });
  }
  // The entries at the stand still in the plan, in plan order: each is given to `take` until it
  // returns true.
  template <typename Take>
  void forEachAt(std::int32_t standId, Take take) const {
    m_byStand.forEachAt(standId, [&](std::size_t i) { return !m_dropped[i] && take(i); });
  }
  void drop(std::size_t planIndex) { m_dropped[planIndex] = true; }
  // The plan without the dropped entries, the others in their order.
  void apply() const {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < plannedStatics.size(); ++i) {
      if (m_dropped[i]) continue;
      if (kept != i) plannedStatics[kept] = std::move(plannedStatics[i]);
      ++kept;
    }
    plannedStatics.resize(kept);
  }

 private:
  ByStandId m_byStand;
  std::vector<bool> m_dropped;
};

// The time rule between a static aircraft and a plan entry for its place: the one that came later
// stays. The static goes when it parked before the plan entry's aircraft; otherwise it stays and
// the plan entry is dropped.
void lf_timeRule(const AiAircraft& parked, std::size_t planIndex, DaySlot now, PlanByStand& plan) {
  const DaySlot found = gf_slotBack(now, plannedStatics[planIndex].offset);
  if (gf_parkedLater(found, parked.parkedSince)) {
    lf_remove(parked);
    return;
  }
  lf_stay(parked, false);
  plan.drop(planIndex);
}

bool lf_planNamesStatic(const PlannedStatic& p, const AiAircraft& parked) {
  return sameAirlineType(p, parked.identity) && gf_staticNamedAfter(parked.identity.callsign, p.callsign, p.callsign2);
}

// An option in use at the stand with the aircraft's airline and type has a half hour set within
// the fit window back from now (spilling into the previous weekday's options).
bool lf_fitsStill(const ParkPosition& stand, const AiAircraft& parked, DaySlot now) {
  const std::int32_t fit = std::min(kSlotsPerDay - 1, std::max(g_realFit, g_softFit));
  const std::uint32_t weekday = gf_weekdayOf(now);
  const auto slot = static_cast<std::int32_t>(gf_slotOf(now));
  for (std::size_t i = 0; i < stand.options.size(); ++i) {
    const StandOption& o = stand.options[i];
    if (!gf_optionInUse(stand, i) || o.day != static_cast<std::int32_t>(weekday) ||
        !sameAirlineType(o, parked.identity))
      continue;
    std::int32_t spill = -1;
    if (testRange(o, gf_packRange(slot, std::max(fit, 0)), spill)) return true;
  }
  if (slot - fit >= 0) return false;
  // The window reaches back past midnight: the previous weekday's evening.
  const std::int32_t spill = std::min(fit - slot, kSlotsPerDay - 2);
  const std::int32_t previous = lf_previousWeekday(weekday);
  for (std::size_t i = 0; i < stand.options.size(); ++i) {
    const StandOption& o = stand.options[i];
    if (!gf_optionInUse(stand, i) || o.day != previous || !sameAirlineType(o, parked.identity)) continue;
    std::int32_t ignored = -1;
    if (testRange(o, gf_packRange(kSlotsPerDay - 1, spill - 1), ignored)) return true;
  }
  return false;
}

// Whether the stayer, a turn-around, leaves its stand before the next half hour.
bool lf_departing(const StaticStayer& s, DaySlot now) {
  if (s.callsign2.empty() || s.callsign.empty() || s.name.find(s.callsign) == std::string::npos) return false;
  const ParkPosition* stand = gf_standById(s.standId);
  if (stand == nullptr) return false;
  const std::string bare = lf_withoutTrailing(s.name, '*');
  const std::uint32_t weekday = gf_weekdayOf(now);
  const std::uint32_t next = gf_slotOf(now) + 1;
  for (std::size_t i = 0; i < stand->options.size(); ++i) {
    const StandOption& o = stand->options[i];
    if (!gf_optionInUse(*stand, i) || o.day != static_cast<std::int32_t>(weekday) || o.callsign != bare ||
        !sameAirlineType(o, s))
      continue;
    if (next < static_cast<std::uint32_t>(kSlotsPerDay)) return !gf_optionHasSlot(o, next);
    return !gf_staysOverMidnight(*stand, weekday, s.airline, s.type);
  }
  return false;
}

// The live aircraft parked (or parking) at the stand or at one overlapping it: the plan entry goes.
bool lf_liveHoldsPlace(const PlannedStatic& p, const ParkPosition* stand) {
  for (const LiveAircraft& live : liveAircraft) {
    if (live.liveState != LiveState::Parking && live.liveState != LiveState::Parked) continue;
    if (live.standId == p.standId) {
      if (g_logKey.value())
        gf_logLine(fmt::format("{:8}: no static parking for {}, live aircraft {} standing here",
                               gf_standNameOfId(p.standId), p.callsign, live.identity.callsign));
      return true;
    }
    if (stand != nullptr && live.standId != 0 &&
        std::find(stand->overlapping.begin(), stand->overlapping.end(), live.standId) != stand->overlapping.end()) {
      if (g_logKey.value())
        gf_logLine(fmt::format("{:8}: no static parking for {}, live aircraft {} is adjacent at {}, possibly colliding",
                               gf_standNameOfId(p.standId), p.callsign, live.identity.callsign,
                               gf_standNameOfId(live.standId)));
      return true;
    }
  }
  return false;
}

// A static aircraft that is to stay at the stand, or is on its way there (a renewal leaves statics
// still being created alone, so their stands may be planned again): the plan entry goes.
bool lf_staticHoldsPlace(const PlannedStatic& p) {
  for (const AiAircraft& parked : staticAircraft) {
    if (parked.standId != p.standId || parked.removeWhenCreated) continue;
    if (parked.objectState != AiObjectState::CreationQueued && parked.objectState != AiObjectState::InSimulator)
      continue;
    if (g_logKey.value())
      gf_logLine(fmt::format("{:8}: no static parking for {}, static aircraft {} standing here",
                             gf_standNameOfId(p.standId), p.callsign, parked.identity.callsign));
    return true;
  }
  return false;
}

std::string_view lf_staticTitle(AiAircraft& parked, const ParkPosition& stand) {
  const std::string_view title = gf_matchStaticLiveryTitle(parked, stand.name, stand.cargo);
  return title.empty() ? title : gf_keptTitle(title);
}

}  // namespace

std::int32_t gf_nextStaticNumber(std::int32_t counter) {
  std::int32_t n = counter;
  // A number a present static aircraft holds is passed over: hex ids must name one record.
  for (std::int32_t tries = 0; tries < kStaticNumbers; ++tries) {
    n = n + 1 >= kStaticNumbers ? 0 : n + 1;
    if (gf_findStaticByHexId(gf_staticHexId(n)) == nullptr) return n;
  }
  return n + 1 >= kStaticNumbers ? 0 : n + 1;
}

std::string gf_staticName(const PlannedStatic& planned, std::int32_t counter) {
  if (planned.callsign.empty()) return fmt::format("{}{}{}", planned.airline, counter, "*");
  std::string name = lf_withoutTrailing(planned.stays ? planned.callsign : planned.callsign2, '_');
  if (name.empty() || name.back() != '*') name += "*";
  return name;
}

void gf_placeNextStatic() {
  if (g_parkPositions.empty() || plannedStatics.empty()) return;
  const PlannedStatic p = std::move(plannedStatics.back());
  plannedStatics.pop_back();
  const ParkPosition* stand = gf_standById(p.standId);
  if (lf_liveHoldsPlace(p, stand) || lf_staticHoldsPlace(p)) return;
  if (stand == nullptr) {
    gf_logMarkedLine(fmt::format("stand with id {} not found", gf_standNameOfId(p.standId)));
    return;
  }
  g_staticCounter = gf_nextStaticNumber(g_staticCounter);
  const std::string name = gf_staticName(p, g_staticCounter);
  FlightIdentity identity;
  identity.airline = p.airline;
  identity.type = p.type;
  identity.callsign = name;
  identity.callsign2 = p.callsign;
  identity.callsign3 = p.callsign2;
  identity.registration = p.registration;
  AircraftPerfData data(std::move(identity));
  data.category = gf_modelCategory(p.type);
  AiAircraft parked(std::move(data), stand->id, stand->lat, stand->lon, stand->heading, stand->cargo);
  parked.hexId = gf_staticHexId(g_staticCounter);
  const std::string_view title = lf_staticTitle(parked, *stand);
  if (title.empty()) return;
  parked.liveryTitle = title;
  parked.parkedSince = gf_slotBack(g_nowSlot.load(), p.offset);
  parked.objectState = AiObjectState::CreationQueued;
  AiCreateRequest r;
  r.position.latitude = stand->lat;
  r.position.longitude = stand->lon;
  r.position.altitude = 0;
  r.position.pitch = 0;
  r.position.bank = 0;
  // Creation requests carry the heading in degrees.
  r.position.heading = stand->heading * kRadToDeg;
  r.position.onGround = 1;
  r.position.airspeed = 0;
  r.callsign = name;
  r.liveryTitle = std::string(title);
  r.hexId = parked.hexId;
  staticCreateQueue.push_back(std::move(r));
  staticAircraft.push_back(std::move(parked));
}

namespace {

// lf_judgeStatic against the plan's entries by stand.
void lf_judgeStaticIn(const AiAircraft& parked, DaySlot now, PlanByStand& plan) {
  const FlightIdentity& id = parked.identity;
  if ((!id.callsign2.empty() && g_liveCallsigns.count(id.callsign2) != 0) ||
      (!id.callsign3.empty() && g_liveCallsigns.count(id.callsign3) != 0)) {
    lf_remove(parked);
    return;
  }
  bool decided = false;
  // The first plan entry at the static's own stand decides.
  plan.forEachAt(parked.standId, [&](std::size_t i) {
    if (lf_planNamesStatic(plannedStatics[i], parked)) {
      lf_stay(parked, false);
      plan.drop(i);
    } else {
      lf_timeRule(parked, i, now, plan);
    }
    decided = true;
    return true;
  });
  if (decided) return;
  const ParkPosition* stand = gf_standById(parked.standId);
  if (stand == nullptr) {
    lf_remove(parked);
    return;
  }
  const GeoPoint at{parked.standLatitude, parked.standLongitude};
  for (const std::int32_t neighbourId : stand->overlapping) {
    const ParkPosition* neighbour = gf_standById(neighbourId);
    if (neighbour == nullptr) continue;
    const double d = at.distanceNm(GeoPoint{neighbour->lat, neighbour->lon});
    plan.forEachAt(neighbourId, [&](std::size_t i) {
      if (!(gf_halfWingspanNm(plannedStatics[i].type) + gf_halfWingspanNm(id.type) > d)) return false;
      lf_timeRule(parked, i, now, plan);
      decided = true;
      return true;
    });
    if (decided) return;
  }
  if (lf_fitsStill(*stand, parked, now)) lf_stay(parked, false);
  else lf_remove(parked);
}

// Every entry of the list by its stand id.
template <typename List>
ByStandId lf_byStand(const List& list) {
  ByStandId byStand;
  byStand.build(
      list, [](const auto& a) { return a.standId; }, [](const auto&) { return true; });
  return byStand;
}

// The static stayers latest parked first, equal ones in their order; sorted on indices, so each
// (large) entry moves once.
void lf_sortStayersLatestFirst() {
  std::vector<std::uint32_t> order(g_staticStayers.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [](std::uint32_t a, std::uint32_t b) {
    return gf_parkedLater(g_staticStayers[a].parkedSince, g_staticStayers[b].parkedSince);
  });
  std::vector<StaticStayer> sorted;
  sorted.reserve(std::max(g_staticStayers.capacity(), order.size()));
  for (const std::uint32_t i : order) sorted.push_back(std::move(g_staticStayers[i]));
  g_staticStayers.swap(sorted);
}

}  // namespace

void lf_judgeStatic(const AiAircraft& parked, DaySlot now) {
  PlanByStand plan;
  lf_judgeStaticIn(parked, now, plan);
  plan.apply();
}

void gf_parkingAdjustments() {
  const DaySlot now = lf_dayHeader();
  lf_clearPlanSets();
  lf_adjustParking(now);
}

void lf_adjustParking(DaySlot now) {
  gf_disableControls();
  g_softPositionsUsed.store(false);
  g_staticRemovals.clear();
  g_staticStayers.clear();
  g_liveStayers.clear();
  plannedStatics.clear();
  // A new cycle: the options passed over in the last one are in use again.
  gf_beginPlanningCycle();
  lf_markReservedStands();
  const std::int32_t wanted = lf_wantedStatics();

  gf_collectStayers();
  const auto liveStayers = [] { return static_cast<std::int32_t>(g_liveStayers.size()); };
  if (wanted > 0 && liveStayers() > wanted) {
    const std::int32_t excess = liveStayers() - wanted;
    gf_showMessage(fmt::format("Parking adjustments: {} more live ac than wanted", excess), true);
    gf_removeLongestParked(excess);
    g_liveStayers.clear();
    gf_collectStayers();
  }
  for (const LiveStayer& s : g_liveStayers)
    if (ParkPosition* p = gf_standById(s.standId)) markTakenWithNeighbours(*p);

  const auto already = [&] {
    return static_cast<std::int32_t>(plannedStatics.size() + g_staticStayers.size()) + liveStayers();
  };
  if (wanted > already()) lf_planStatics(now, wanted, already());

  {
    PlanByStand plan;
    for (const AiAircraft& parked : staticAircraft)
      if (parked.objectState == AiObjectState::InSimulator) lf_judgeStaticIn(parked, now, plan);
    plan.apply();
  }

  lf_sortStayersLatestFirst();

  // A turn-around that leaves before the next half hour is placed again under its departing callsign,
  // with its true parked time.
  // The others keep their order.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < g_staticStayers.size(); ++i) {
    StaticStayer& s = g_staticStayers[i];
    if (!lf_departing(s, now)) {
      if (kept != i) g_staticStayers[kept] = std::move(s);
      ++kept;
      continue;
    }
    plannedStatics.push_back(PlannedStatic{gf_slotDistance(s.parkedSince, now), s.airline, s.type, s.standId,
                                           s.callsign, s.callsign2, s.registration, false});
    g_staticRemovals.push_back(StaticRemoval{s.name, s.standId});
  }
  g_staticStayers.resize(kept);

  gf_sortPlanByOffset(true);
  std::int32_t excess = already() - wanted;
  while (excess > 0 && !(plannedStatics.empty() && g_staticStayers.empty())) {
    if (!plannedStatics.empty()) {
      plannedStatics.pop_back();
    } else {
      const StaticStayer& last = g_staticStayers.back();
      g_staticRemovals.push_back(StaticRemoval{last.name, last.standId});
      g_staticStayers.pop_back();
    }
    --excess;
  }
  if (excess > 0 && !g_initialLoadOnly.value()) {
    const ByStandId liveAt = lf_byStand(liveAircraft);
    while (excess > 0 && !g_liveStayers.empty()) {
      const LiveStayer s = g_liveStayers.back();
      g_liveStayers.pop_back();
      liveAt.forEachAt(s.standId, [&](std::size_t i) {
        LiveAircraft& live = liveAircraft[i];
        if (live.identity.callsign != s.callsign || live.objectState != AiObjectState::InSimulator) return false;
        gf_removeAiAircraft(live);
        return true;
      });
      --excess;
    }
  }
  gf_sortPlanByOffset(false);

  gf_showMessage(fmt::format("Parking adjustments: {} to be removed, {} to be added\n", g_staticRemovals.size(),
                             plannedStatics.size()),
                 true);
  const ByStandId staticsAt = lf_byStand(staticAircraft);
  for (auto it = g_staticRemovals.rbegin(); it != g_staticRemovals.rend(); ++it) {
    staticsAt.forEachAt(it->standId, [&](std::size_t i) {
      AiAircraft& parked = staticAircraft[i];
      if (parked.identity.callsign != it->name) return false;
      if (parked.objectState == AiObjectState::InSimulator) gf_removeAiAircraft(parked);
      return parked.objectState == AiObjectState::InSimulator || parked.objectState == AiObjectState::RemovalRequested;
    });
  }
}

void gf_leaveEngineParking() {
  // No exclusion of this airport's options may reach the next one.
  gf_beginPlanningCycle();
  plannedStatics.clear();
  g_staticRemovals.clear();
  g_staticStayers.clear();
  g_liveStayers.clear();
  // A soft-learning attempt remembered here must not hold back one at the next airport.
  g_softLearnSlots.clear();
  gf_publishAirportPanel([](AirportPanel& panel) { panel.updates = 0; });
  // The stands are about to go: no record may keep an id that would name a stand of the next
  // airport. An aircraft moving onto its stand taxis on without one.
  for (LiveAircraft& live : liveAircraft) {
    gf_freeStand(live);
    live.standId = 0;
    live.standLatitude = live.standLongitude = live.standHeading = 0;
    live.cargoStand = false;
    if (live.liveState == LiveState::Parking) live.setState(LiveState::Taxi);
  }
  for (AiAircraft& parked : staticAircraft) {
    parked.standId = 0;
    parked.cargoStand = false;
  }
}

}  // namespace kvt
