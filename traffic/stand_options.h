#pragma once
// The stands of the park airport as the live traffic uses them: the search of a stand for a
// parking aircraft (with the widening of a stand that nearly fits), and the learning of stand
// uses per half hour of the week, real (the aircraft was seen at the stand) and soft (guessed),
// with the merge of the half hours between two sightings of the same aircraft.
//
// Thread ownership: main-loop thread only. The stands themselves are g_parkPositions; the main
// loop reads them without the lock (only it changes them) and takes g_parkPositionsMutex for
// every change the SimConnect thread's stand-name lookup could see (the widened radius).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "airports/park_position.h"
#include "core/day_slot.h"
#include "core/geo.h"
#include "model/aircraft_perf.h"

namespace kvt {

// {hex id, half-hour slot} of the last soft-learning attempt of each live aircraft.
extern std::vector<std::pair<HexId, std::int32_t>> g_softLearnSlots;

// The stand with exactly that name; null when there is none.
ParkPosition* gf_findStand(const std::string& name);

// A free stand for the aircraft at the position: the nearest within maxNm that fits its half
// wingspan (or, within 20 m, one that is widened to take it); else, with the wide flag, a fitting
// stand within 85 m that one of its options ties to the aircraft. Helipads only for rotorcraft
// and rotorcraft only on helipads. Null when there is none.
ParkPosition* gf_standForAircraft(const GeoPoint& at, const AircraftPerfData& aircraft, double maxNm, bool wide);

// Records the aircraft's use of stand `standId` at the slot as a real option. With merge, the
// half hours since its last recorded use of this stand (up to 5) are filled in; with forget, that
// last use is forgotten afterwards. True when something was recorded.
bool lf_addRealOption(std::int32_t standId, const AircraftPerfData& aircraft, bool merge, DaySlot slot, bool forget);
// The same for a soft (guessed) use; no registration or callsign is needed.
bool lf_addSoftOption(std::int32_t standId, const AircraftPerfData& aircraft, bool merge, DaySlot slot);

// Marks the skipped-1 half hours before the slot, earliest first, and then the slot itself in the
// option with that ordinal of stand `standId`; stops at the first half hour without such an option.
void lf_fillSkippedSlots(DaySlot slot, const AircraftPerfData& aircraft, std::int32_t skipped, std::int32_t standId,
                         std::int32_t ordinal);

// Whether a soft-learning attempt of the aircraft may run at the slot: once per three half hours
// unless forced. The attempt's slot is remembered.
bool lf_softLearnThrottle(DaySlot slot, HexId hexId, bool force);

// The hex id's entry of g_softLearnSlots takes the slot (appended when missing).
void gf_noteSoftLearnSlot(HexId hexId, DaySlot slot);

// One learned change: g_learnedUpdates grows and the airport panel is repainted when it changed.
void gf_countLearnedUpdate();

}  // namespace kvt
