// The probable stand of a live aircraft whose parking was not seen. Main-loop thread only.
#include "traffic/probable_stand.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

#include "airports/park_airports.h"
#include "core/random.h"
#include "core/settings_keys.h"
#include "traffic/stand_options.h"

namespace kvt {

namespace {

// Half wingspans up to 17.8 m are measured in 14-m size units, larger ones in 21-m units.
constexpr double kSmallHalfWingspanNm = 0.009611230689557531;
constexpr double kSmallSizeUnitNm = 0.00755939524838013;
constexpr double kLargeSizeUnitNm = 0.011339092872570195;
// A stand fits when the half wingspan exceeds its radius by no more than this (1.8 m).
constexpr double kFitToleranceNm = 0.0009719222462203025;
// Rounding room of the metre-to-mile conversions, so an overhang of exactly 1.8 m still fits.
constexpr double kFitRoundingNm = 1e-9;
// Rounding room of a size difference in units, so that a difference of exactly half a unit in
// metres rounds away from zero although its mile quotient falls a hair short of it.
constexpr double kHalfUnitRoom = 1e-9;
// The size difference every pass starts from: worse than any real stand.
constexpr std::int32_t kNoSizeDifference = 100;
// An airport with this many stands or fewer is searched again at the next half hour.
constexpr std::size_t kRetryStandLimit = 10;
// Gates in 90 of 100 draws for a large aircraft outside the airports whose code begins with "K".
constexpr std::int64_t kGateDraws = 100;
constexpr std::int64_t kRampBelow = 10;

enum class SizeMeasure { kByUnit, kFlat };

struct Pass {
  std::function<bool(const ParkPosition&)> admits;
  bool fitTest;
  bool freeTest;
  SizeMeasure measure;
  bool ranked;
};

bool lf_fits(const ParkPosition& stand, double halfWingspan) {
  return halfWingspan - stand.radius <= kFitToleranceNm + kFitRoundingNm;
}

std::int32_t lf_sizeDifference(const ParkPosition& stand, double halfWingspan, SizeMeasure measure) {
  if (measure == SizeMeasure::kFlat)
    return static_cast<std::int32_t>(std::lround(std::fabs(halfWingspan - stand.radius)));
  const double unit = halfWingspan <= kSmallHalfWingspanNm ? kSmallSizeUnitNm : kLargeSizeUnitNm;
  const double units = (stand.radius - halfWingspan) / unit;
  return static_cast<std::int32_t>(std::lround(units + std::copysign(kHalfUnitRoom, units)));
}

// One pass over the stands in stand order; true when it appended a candidate.
bool lf_runPass(const Pass& pass, DaySlot slot, const AircraftPerfData& aircraft, std::vector<StandCandidate>& list) {
  const double h = aircraft.halfWingspan;
  std::int32_t bestDifference = kNoSizeDifference;
  std::int32_t bestMatch = 0;
  bool appended = false;
  for (const ParkPosition& stand : g_parkPositions) {
    if (!pass.admits(stand)) continue;
    if (pass.fitTest && !lf_fits(stand, h)) continue;
    if (pass.freeTest && !lf_slotFree(stand.options, slot)) continue;
    const std::int32_t difference = lf_sizeDifference(stand, h, pass.measure);
    const std::int32_t match =
        lf_hasMatchingOption(stand.options, aircraft.identity.callsign, aircraft.identity) ? 1 : 0;
    if (pass.ranked && (difference > bestDifference || match < bestMatch)) continue;
    list.push_back(StandCandidate{stand.name, difference, match});
    bestDifference = difference;
    bestMatch = match;
    appended = true;
  }
  return appended;
}

// The passes in order; each runs only while the ones before it appended nothing.
void lf_runPasses(std::initializer_list<Pass> passes, DaySlot slot, const AircraftPerfData& aircraft,
                  std::vector<StandCandidate>& list) {
  for (const Pass& pass : passes)
    if (lf_runPass(pass, slot, aircraft, list)) return;
}

DaySlot lf_nextHalfHour(DaySlot slot) {
  const std::uint32_t h = gf_slotOf(slot);
  if (h + 1 < static_cast<std::uint32_t>(kSlotsPerDay)) return gf_makeDaySlot(gf_weekdayOf(slot), h + 1);
  const std::uint32_t day = gf_weekdayOf(slot);
  return gf_makeDaySlot(day >= 7 ? 1 : day + 1, 0);
}

// Whether a large aircraft looks for a gate first. Without "RANDOM" there is no draw and the
// majority choice, the gate, is taken.
bool lf_gateFirst() {
  if (g_parkAirport.value().starts_with('K')) return true;
  if (!g_randomKey.value()) return true;
  return gf_randomIndex(kGateDraws) >= kRampBelow;
}

}  // namespace

void lf_candidateStands(DaySlot slot, bool gate, const AircraftPerfData& aircraft, std::vector<StandCandidate>& list) {
  auto admits = [gate](const ParkPosition& p) { return !p.cargo && !p.heli && p.ramp != gate; };
  lf_runPasses(
      {Pass{admits, true, true, SizeMeasure::kByUnit, true}, Pass{admits, false, true, SizeMeasure::kFlat, true}}, slot,
      aircraft, list);
}

void lf_candidateStandsCargo(DaySlot slot, const AircraftPerfData& aircraft, std::vector<StandCandidate>& list) {
  auto cargo = [](const ParkPosition& p) { return p.cargo && !p.heli; };
  auto anyButHelipad = [](const ParkPosition& p) { return !p.heli; };
  lf_runPasses({Pass{cargo, true, true, SizeMeasure::kByUnit, true}, Pass{cargo, false, true, SizeMeasure::kFlat, true},
                Pass{anyButHelipad, true, true, SizeMeasure::kByUnit, true},
                Pass{anyButHelipad, false, true, SizeMeasure::kFlat, true}},
               slot, aircraft, list);
}

void lf_candidateStandsRotorcraft(DaySlot slot, const AircraftPerfData& aircraft, std::vector<StandCandidate>& list) {
  auto helipad = [](const ParkPosition& p) { return p.heli; };
  auto ramp = [](const ParkPosition& p) { return p.ramp; };
  lf_runPasses(
      {Pass{helipad, true, true, SizeMeasure::kByUnit, true}, Pass{ramp, true, true, SizeMeasure::kByUnit, true},
       Pass{helipad, true, false, SizeMeasure::kFlat, false}, Pass{ramp, true, false, SizeMeasure::kFlat, false}},
      slot, aircraft, list);
}

ParkPosition* lf_probableStand(DaySlot slot, const AircraftPerfData& aircraft, bool retry) {
  std::vector<StandCandidate> candidates;
  candidates.reserve(kCandidateRoom);
  if (aircraft.category == kCategoryRotorcraft) {
    lf_candidateStandsRotorcraft(slot, aircraft, candidates);
  } else if (aircraft.cargoFlight != 0) {
    lf_candidateStandsCargo(slot, aircraft, candidates);
  } else if (aircraft.category == kCategoryOther || aircraft.category == kCategoryBuzjet) {
    lf_candidateStands(slot, false, aircraft, candidates);
  } else if (aircraft.identity.airline == "PVT") {
    lf_candidateStands(slot, false, aircraft, candidates);
  } else {
    const bool gate = lf_gateFirst();
    lf_candidateStands(slot, gate, aircraft, candidates);
    if (candidates.empty()) lf_candidateStands(slot, !gate, aircraft, candidates);
  }
  if (candidates.empty()) {
    if (retry && g_parkPositions.size() <= kRetryStandLimit)
      return lf_probableStand(lf_nextHalfHour(slot), aircraft, false);
    return nullptr;
  }
  if (candidates.size() >= 2 && g_randomKey.value())
    std::shuffle(candidates.begin(), candidates.end(), gf_threadRandom());
  // Match first, then the closer size; of equals the one later in the list.
  const StandCandidate* best = &candidates.front();
  for (const StandCandidate& c : candidates)
    if (c.match > best->match || (c.match == best->match && c.sizeDifference <= best->sizeDifference)) best = &c;
  return gf_findStand(best->name);
}

}  // namespace kvt
