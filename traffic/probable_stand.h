#pragma once
// The stand a live aircraft most probably used when its parking was not seen: the candidate stands
// that suit the aircraft and are free at the half hour, ranked by how well its size fits and by
// whether the stand knows the flight already. Soft learning records its use there.
//
// Thread ownership: main-loop thread only (reads g_parkPositions without the lock; only the main
// loop changes them).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "airports/park_position.h"
#include "core/day_slot.h"
#include "model/aircraft_perf.h"

namespace kvt {

struct StandCandidate {
  std::string name;
  std::int32_t sizeDifference = 0;  // size units between the stand's radius and the half wingspan
  std::int32_t match = 0;           // 1: one of the stand's real options knows the flight
};

// Room of a candidate list (a hint, not a limit).
inline constexpr std::size_t kCandidateRoom = 256;

// Appends the candidates among the gates (gate set) or the ramp stands; cargo stands and helipads
// are never among them.
void lf_candidateStands(DaySlot slot, bool gate, const AircraftPerfData& aircraft, std::vector<StandCandidate>& list);
// Cargo stands first, then any stand but a helipad.
void lf_candidateStandsCargo(DaySlot slot, const AircraftPerfData& aircraft, std::vector<StandCandidate>& list);
// Free helipads, then free ramp stands; then any fitting helipad or ramp stand, free or not.
void lf_candidateStandsRotorcraft(DaySlot slot, const AircraftPerfData& aircraft, std::vector<StandCandidate>& list);

// The best candidate stand for the aircraft at the slot (with "RANDOM" a random one of the best);
// null when there is none. With retry, a small airport (10 stands or fewer) without a candidate
// is searched once more at the next half hour.
ParkPosition* lf_probableStand(DaySlot slot, const AircraftPerfData& aircraft, bool retry);

}  // namespace kvt
