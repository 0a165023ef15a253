#pragma once
// One learned use of a parking stand: which flight stood there on one weekday, one bit per half hour.
// Options belong to the stands of the park airport and are read and changed on the main-loop thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/day_slot.h"
#include "model/flight_identity.h"

namespace kvt {

// The range test reaches at most this far into the previous day.
inline constexpr int kMaxSpillSlots = 46;

struct StandOption {
  std::string airline;       // ICAO airline code, or the operator code of the registration
  std::string type;          // ICAO aircraft type
  std::string registration;  // as received; may be empty
  std::string callsign;      // first callsign seen, without a trailing "_"
  std::string callsign2;     // the latest other callsign seen
  HalfHourSet slots = 0;     // bit i: the flight stood there in half-hour slot i of `day`
  std::int32_t ordinal = 0;  // 1, 2, 3 ... in creation order; 0 marks a free entry
  std::int32_t day = 0;      // weekday 1..7
  bool learned = false;      // learned since the airport was loaded
  bool soft = false;         // weaker evidence
};

using StandOptions = std::vector<StandOption>;

// What the reference data knows of a registration's owner.
struct RegistrationOwner {
  std::string airline;
  std::string type;
  std::string operatorCode;  // may be empty
};
// Looks a registration up (all its spelling variants); empty when the data base does not know it.
using RegistrationLookup = std::optional<RegistrationOwner> (*)(const std::string& registration);

// Appends a learned option for the flight at the slot and returns its ordinal. Throws std::out_of_range
// for a half-hour outside 0..47, before the list is touched.
std::int32_t gf_addOption(StandOptions& options, const FlightIdentity& flight, bool soft, DaySlot slot,
                          std::string_view callsign, const std::string& registration, RegistrationLookup lookup);

// The same with the registration looked up in the reference data base (all its spelling variants).
std::int32_t gf_addOption(StandOptions& options, const FlightIdentity& flight, bool soft, DaySlot slot,
                          std::string_view callsign, const std::string& registration);
// The reference data base's lookup in the form gf_addOption takes.
std::optional<RegistrationOwner> gf_registrationOwner(const std::string& registration);

// Marks the slot on the option with that ordinal and records the callsign. False when there is none.
bool updateOption(StandOptions& options, DaySlot slot, std::int32_t ordinal, std::string_view callsign);

// True when one of the slots start, start-1 ... max(start-offset, 0) is set. startAndOffset holds the
// start in its low 32 bits and the offset in its high 32 bits. When no slot is set and the range reaches
// before slot 0, spill receives how far (at most 46); else -1.
bool testRange(const StandOption& option, std::uint64_t startAndOffset, std::int32_t& spill);

// Packs a start slot and an offset for testRange.
inline std::uint64_t gf_packRange(std::int32_t start, std::int32_t offset) {
  return static_cast<std::uint32_t>(start) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(offset)) << 32);
}

// In use, not soft, and the callsign text or the airline and type match.
bool matchesOption(const StandOption& option, std::string_view text, const FlightIdentity& flight);
bool lf_hasMatchingOption(const StandOptions& options, std::string_view text, const FlightIdentity& flight);
// No in-use option of the slot's weekday has the slot's half hour set. Throws std::out_of_range.
bool lf_slotFree(const StandOptions& options, DaySlot slot);
// The first in-use, hard option of the weekday and registration with slot h or a neighbour set.
StandOptions::const_iterator lf_findNearSlot(const StandOptions& options, std::int32_t weekday, std::int32_t h,
                                             std::string_view registration);

// "day={} hh={}".
inline std::string toString(DaySlot slot) { return gf_daySlotText(slot); }

}  // namespace kvt
