// Stand search for parking live aircraft and the learning of stand uses per half hour.
#include "traffic/stand_options.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "airports/park_airports.h"
#include "airports/park_loading.h"
#include "core/status_snapshot.h"
#include "core/log.h"
#include "core/ui_seam.h"
#include "traffic/ai_engine.h"

namespace kvt {

std::vector<std::pair<HexId, std::int32_t>> g_softLearnSlots;

namespace {

// A stand fits when the half wingspan exceeds its radius by no more than this (1.8 m).
constexpr double kFitToleranceNm = 0.0009719222462203025;
// Rounding room of the metre-to-mile conversions, so an overhang of exactly 1.8 m still fits (2 µm).
constexpr double kFitRoundingNm = 1e-9;
// A stand that does not fit is still taken, and widened, when the aircraft is this close (20 m).
constexpr double kWidenWithinNm = 0.010799136069114472;
// A widened stand's radius stays this much below the half wingspan (1 m).
constexpr double kWidenMarginNm = 0.0005399568034557236;
// The wide search looks this far for a stand the aircraft used before (85 m).
constexpr double kWideSearchNm = 0.0458963282937365;
// Nautical miles in a degree of latitude, and the relative room of a bound over the exact distance.
constexpr double kNmPerDegree = 60.0;
constexpr double kBoundRoom = 1e-6;
// A best distance not yet found.
constexpr double kNoDistanceNm = 900.0;
// The merge fills at most this many half hours between two sightings.
constexpr std::int32_t kMaxMergeGap = 5;
// Soft learning waits this many half hours between two attempts of one aircraft.
constexpr std::int32_t kSoftLearnSpacing = 2;
// Half-width of the coupled-callsign window in half hours: heavies turn round more slowly.
constexpr std::int32_t kCoupledWindowHeavy = 14;
constexpr std::int32_t kCoupledWindowOther = 10;

std::string_view lf_withoutUnderscore(std::string_view cs) {
  if (!cs.empty() && cs.back() == '_') cs.remove_suffix(1);
  return cs;
}

HalfHourSet lf_bit(std::uint32_t slot) {
  if (slot >= static_cast<std::uint32_t>(kSlotsPerDay)) throw std::out_of_range(fmt::format("slot {}", slot));
  return HalfHourSet{1} << slot;
}

std::uint32_t lf_nextWeekday(std::uint32_t weekday) { return weekday >= 7 ? 1 : weekday + 1; }

DaySlot lf_slotBefore(DaySlot s) {
  const std::uint32_t day = gf_weekdayOf(s);
  const std::uint32_t slot = gf_slotOf(s);
  if (slot > 0) return gf_makeDaySlot(day, slot - 1);
  return gf_makeDaySlot(day <= 1 ? 7 : day - 1, kSlotsPerDay - 1);
}

ParkPosition* lf_standOf(std::int32_t standId) {
  for (ParkPosition& p : g_parkPositions)
    if (p.id == standId) return &p;
  return nullptr;
}

StandOption* lf_optionOf(ParkPosition& stand, std::int32_t ordinal) {
  for (StandOption& o : stand.options)
    if (o.ordinal != 0 && o.ordinal == ordinal) return &o;
  return nullptr;
}

// The half hours between a use before midnight and one after it: the evening ones go into the
// aircraft's option of the earlier weekday, the morning ones (earliest first) into `after`.
void lf_fillSkippedSlotsOverMidnight(DaySlot slot, const AircraftPerfData& aircraft, ParkPosition& stand,
                                     const StandUse& last, std::int32_t afterOrdinal) {
  const std::uint32_t lastSlot = gf_slotOf(last.slot);
  if (StandOption* evening = lf_optionOf(stand, last.ordinal);
      evening != nullptr && evening->day == static_cast<std::int32_t>(gf_weekdayOf(last.slot)))
    for (std::uint32_t s = lastSlot + 1; s < static_cast<std::uint32_t>(kSlotsPerDay); ++s) evening->slots |= lf_bit(s);
  const std::uint32_t day = gf_weekdayOf(slot);
  for (std::uint32_t s = 0; s < gf_slotOf(slot); ++s)
    if (!updateOption(stand.options, gf_makeDaySlot(day, s), afterOrdinal, aircraft.identity.callsign)) break;
}

// The shared body of the real and the soft recording.
bool lf_addOption(std::int32_t standId, const AircraftPerfData& aircraft, bool merge, DaySlot slot, bool forget,
                  bool soft) {
  ParkPosition* stand = lf_standOf(standId);
  if (stand == nullptr) return false;
  // The options change below (added to or their half hours marked): the planner reads them afresh.
  gf_dropUseKeys(stand->useKeys);
  const HexId hexId = aircraft.hexId;
  const auto day = static_cast<std::int32_t>(gf_weekdayOf(slot));
  const std::uint32_t h = gf_slotOf(slot);
  auto& uses = soft ? stand->softUses : stand->realUses;
  StandOption* found = nullptr;
  for (StandOption& o : stand->options)
    if (o.ordinal != 0 && o.day == day && o.soft == soft && o.registration == aircraft.identity.registration) {
      found = &o;
      break;
    }
  if (found == nullptr) {
    lf_bit(h);  // the range check before the list is touched
    const std::int32_t ordinal = gf_addOption(stand->options, aircraft.identity, soft, slot, aircraft.identity.callsign,
                                              aircraft.identity.registration);
    uses.emplace(hexId, StandUse{slot, ordinal});
    gf_countLearnedUpdate();
    return true;
  }
  if ((found->slots & lf_bit(h)) != 0) {
    if (forget) uses.erase(hexId);
    return false;
  }
  if (!found->learned) return false;
  found->slots |= lf_bit(h);
  const std::int32_t foundOrdinal = found->ordinal;
  if (!merge) {
    if (forget) uses.erase(hexId);
    gf_countLearnedUpdate();
    return true;
  }
  auto entry = uses.find(hexId);
  if (entry == uses.end()) {
    if (!forget) uses.emplace(hexId, StandUse{slot, foundOrdinal});
  } else if (entry->second.slot != slot) {
    StandUse& last = entry->second;
    const auto lastDay = gf_weekdayOf(last.slot);
    const auto lastSlot = static_cast<std::int32_t>(gf_slotOf(last.slot));
    const auto hh = static_cast<std::int32_t>(h);
    for (std::int32_t i = 1; i <= kMaxMergeGap; ++i) {
      if (lastDay == gf_weekdayOf(slot) && (lastSlot + i) % kSlotsPerDay == hh) {
        lf_fillSkippedSlots(slot, aircraft, i, standId, foundOrdinal);
        last.slot = slot;
        break;
      }
      if (gf_weekdayOf(slot) == lf_nextWeekday(lastDay) && hh - lastSlot + kSlotsPerDay == i) {
        const std::int32_t ordinal = gf_addOption(stand->options, aircraft.identity, soft, slot,
                                                  aircraft.identity.callsign, aircraft.identity.registration);
        lf_fillSkippedSlotsOverMidnight(slot, aircraft, *stand, last, ordinal);
        last.ordinal = ordinal;
        last.slot = slot;
        break;
      }
    }
    if (forget) uses.erase(entry);
  }
  gf_countLearnedUpdate();
  return true;
}

}  // namespace

void gf_countLearnedUpdate() {
  const int now = g_learnedUpdates.fetch_add(1) + 1;
  gf_publishAirportPanel([now](AirportPanel& panel) { panel.updates = now; });
}

ParkPosition* gf_findStand(const std::string& name) {
  for (ParkPosition& p : g_parkPositions)
    if (p.name == name) return &p;
  return nullptr;
}

ParkPosition* gf_standForAircraft(const GeoPoint& at, const AircraftPerfData& aircraft, double maxNm, bool wide) {
  const double h = aircraft.halfWingspan;
  ParkPosition* best = nullptr;
  ParkPosition* toWiden = nullptr;
  ParkPosition* wideCandidate = nullptr;
  double bestNm = kNoDistanceNm;
  double wideNm = kNoDistanceNm;
  bool wideOn = wide;
  // A stand farther north or south than the search reaches is farther away than that (a degree of
  // latitude is 60 nm), so its distance need not be worked out: the walk's result is the same.
  const bool latitudeBound = std::isfinite(at.lat) && std::fabs(at.lat) <= 90.0;
  const double reachDeg = std::max(maxNm, wide ? kWideSearchNm : 0.0) / kNmPerDegree * (1 + kBoundRoom);
  for (ParkPosition& p : g_parkPositions) {
    if (p.occupied) continue;
    if (latitudeBound && std::fabs(p.lat) <= 90.0 && std::fabs(p.lat - at.lat) > reachDeg) continue;
    const double d = at.distanceNm(GeoPoint{p.lat, p.lon});
    const bool fits = h - p.radius <= kFitToleranceNm + kFitRoundingNm;
    if (d <= maxNm && d < bestNm) {
      if (fits || d <= kWidenWithinNm) {
        best = &p;
        bestNm = d;
        toWiden = fits ? nullptr : &p;
        wideOn = false;
      }
    } else if (wideOn && d <= kWideSearchNm && d < wideNm && fits && !aircraft.identity.callsign.empty() &&
               lf_hasMatchingOption(p.options, aircraft.identity.callsign, aircraft.identity)) {
      wideCandidate = &p;
      wideNm = d;
    }
  }
  ParkPosition* result = best != nullptr ? best : wideCandidate;
  if (result == nullptr) return nullptr;
  if (result->heli != (aircraft.category == kCategoryRotorcraft)) return nullptr;
  if (result == toWiden) {
    {
      std::lock_guard lock(g_parkPositionsMutex);
      result->radius = h - kWidenMarginNm;
      result->radiusChanged = true;
    }
    gf_countLearnedUpdate();
  }
  return result;
}

bool lf_addRealOption(std::int32_t standId, const AircraftPerfData& aircraft, bool merge, DaySlot slot, bool forget) {
  if (g_parkPositions.empty() || aircraft.identity.registration.empty() || aircraft.identity.callsign.empty())
    return false;
  try {
    return lf_addOption(standId, aircraft, merge, slot, forget, false);
  } catch (const std::exception& e) {
    gf_logMarkedLine(fmt::format("Add real option exception, hh_now: {}, {}", gf_slotOf(slot), e.what()));
    return false;
  }
}

bool lf_addSoftOption(std::int32_t standId, const AircraftPerfData& aircraft, bool merge, DaySlot slot) {
  if (g_parkPositions.empty()) return false;
  try {
    return lf_addOption(standId, aircraft, merge, slot, false, true);
  } catch (const std::exception& e) {
    gf_logMarkedLine(fmt::format("Add soft option exception, hh_now: {}, {}", gf_slotOf(slot), e.what()));
    return false;
  }
}

void lf_fillSkippedSlots(DaySlot slot, const AircraftPerfData& aircraft, std::int32_t skipped, std::int32_t standId,
                         std::int32_t ordinal) {
  ParkPosition* stand = lf_standOf(standId);
  if (stand == nullptr) return;
  gf_dropUseKeys(stand->useKeys);
  std::vector<DaySlot> before;
  DaySlot s = slot;
  for (std::int32_t i = 1; i < skipped; ++i) {
    s = lf_slotBefore(s);
    before.push_back(s);
  }
  for (auto it = before.rbegin(); it != before.rend(); ++it)
    if (!updateOption(stand->options, *it, ordinal, aircraft.identity.callsign)) break;
  updateOption(stand->options, slot, ordinal, aircraft.identity.callsign);
}

bool lf_softLearnThrottle(DaySlot slot, HexId hexId, bool force) {
  const auto h = static_cast<std::int32_t>(gf_slotOf(slot));
  for (auto& [id, remembered] : g_softLearnSlots) {
    if (id != hexId) continue;
    if (!force && (h - remembered + kSlotsPerDay) % kSlotsPerDay <= kSoftLearnSpacing) return false;
    remembered = h;
    return true;
  }
  g_softLearnSlots.emplace_back(hexId, h);
  return true;
}

void gf_noteSoftLearnSlot(HexId hexId, DaySlot slot) {
  const auto h = static_cast<std::int32_t>(gf_slotOf(slot));
  for (auto& [id, remembered] : g_softLearnSlots)
    if (id == hexId) {
      remembered = h;
      return;
    }
  g_softLearnSlots.emplace_back(hexId, h);
}

void lf_searchForCoupledCsAroundThisTime(DaySlot slot, LiveAircraft& live) {
  const std::int32_t w = live.category == kCategoryHeavy ? kCoupledWindowHeavy : kCoupledWindowOther;
  const auto h = static_cast<std::int32_t>(gf_slotOf(slot));
  const std::int32_t lo = std::max(0, h - w);
  const std::int32_t hi = std::min(kSlotsPerDay - 1, h + w);
  if (lo > hi) return;
  const HalfHourSet window = ((HalfHourSet{1} << (hi - lo + 1)) - 1) << lo;
  const auto day = static_cast<std::int32_t>(gf_weekdayOf(slot));
  const std::string_view cs = lf_withoutUnderscore(live.identity.callsign);
  for (const ParkPosition& p : g_parkPositions)
    for (const StandOption& o : p.options) {
      if (o.ordinal == 0 || o.day != day || (o.slots & window) == 0 || o.airline != live.identity.airline ||
          o.callsign2.empty() || (o.callsign != cs && o.callsign2 != cs))
        continue;
      live.identity.callsign2 = o.callsign;
      live.identity.callsign3 = o.callsign2;
      return;
    }
}

}  // namespace kvt
