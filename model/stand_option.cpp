/*
 * Records which flights used a stand in which half hours of a weekday, and answers questions about
 * those records. gf_addOption creates an option and returns the ordinal that updateOption later
 * needs to add slots and callsigns to it. The queries read the slot bits through masks from
 * lf_slotBit, whose out_of_range either reaches the caller or, in updateOption and testRange, is
 * logged and turned into false. Entries with ordinal 0 are free; the searches over the list pass
 * over them.
 */
#include "model/stand_option.h"

#include <fmt/format.h>

#include <stdexcept>

#include "core/log.h"

namespace kvt {

namespace {

// The bit of a half-hour slot; out_of_range outside 0..47, as a bit set's checked test would.
std::uint64_t lf_slotBit(std::int32_t halfHour) {
  if (halfHour < 0 || halfHour >= kSlotsPerDay) {
    throw std::out_of_range(fmt::format("half-hour slot {} outside 0..{}", halfHour, kSlotsPerDay - 1));
  }
  // The one must be 64 bits wide, since slots 32..47 lie beyond a 32-bit integer.
  return std::uint64_t{1} << halfHour;
}

bool lf_slotSet(const StandOption& option, std::int32_t halfHour) { return (option.slots & lf_slotBit(halfHour)) != 0; }

std::string_view lf_withoutTrailingUnderscore(std::string_view callsign) {
  if (!callsign.empty() && callsign.back() == '_') {
    callsign.remove_suffix(1);
  }
  return callsign;
}

}  // namespace

std::int32_t gf_addOption(StandOptions& options, const FlightIdentity& flight, bool soft, DaySlot slot,
                          std::string_view callsign, const std::string& registration, RegistrationLookup lookup) {
  const std::string_view cs = lf_withoutTrailingUnderscore(callsign);
  // Stays ahead of the pops below, so that a bad slot throws while the list is unchanged.
  const std::uint64_t bits = lf_slotBit(static_cast<std::int32_t>(gf_slotOf(slot)));
  // Drops free entries at the end only, so that back() holds the ordinal to count on from: 1, 2, 0
  // becomes 1, 2 and the new option gets 3. A free entry in the middle stays where it is.
  while (!options.empty() && options.back().ordinal == 0) {
    options.pop_back();
  }
  const std::int32_t ordinal = options.empty() ? 1 : options.back().ordinal + 1;
  std::string airline = flight.airline;
  std::string type = flight.type;
  // A known registration outranks the flight's own airline and type. Without a registration, a
  // lookup or a hit, the flight's texts stay.
  if (!registration.empty() && lookup != nullptr) {
    if (std::optional<RegistrationOwner> owner = lookup(registration)) {
      airline = owner->operatorCode.empty() ? owner->airline : owner->operatorCode;
      type = owner->type;
    }
  }
  // The values are matched to the fields by position, so a field added to or moved within
  // StandOption must be followed here. The empty braces are callsign2.
  options.push_back(StandOption{std::move(airline),
                                std::move(type),
                                registration,
                                std::string(cs),
                                {},
                                bits,
                                ordinal,
                                static_cast<std::int32_t>(gf_weekdayOf(slot)),
                                true,
                                soft});
  return ordinal;
}

bool updateOption(StandOptions& options, DaySlot slot, std::int32_t ordinal, std::string_view callsign) {
  try {
    const std::string_view cs = lf_withoutTrailingUnderscore(callsign);
    for (StandOption& option : options) {
      // Without the test for 0, a caller passing ordinal 0 would change a free entry.
      if (option.ordinal == 0 || option.ordinal != ordinal) {
        continue;
      }
      // A bad slot throws before the option is changed. An unknown ordinal returns false without
      // the slot being checked or anything logged.
      option.slots |= lf_slotBit(static_cast<std::int32_t>(gf_slotOf(slot)));
      if (!cs.empty()) {
        // The first callsign is kept for good and the second place is overwritten: "A", "B", "C"
        // in turn leave "A" and "C". An empty callsign still marks the slot.
        if (option.callsign.empty()) {
          option.callsign = cs;
        } else if (cs != option.callsign && cs != option.callsign2) {
          option.callsign2 = cs;
        }
      }
      return true;
    }
    return false;
  } catch (const std::out_of_range& e) {
    gf_logMarkedLine(fmt::format("Update Option exception {} {}", toString(slot), e.what()));
    return false;
  }
}

bool testRange(const StandOption& option, std::uint64_t startAndOffset, std::int32_t& spill) {
  // The casts bring back the signed values that gf_packRange stored as unsigned halves.
  const auto start = static_cast<std::int32_t>(startAndOffset & 0xffffffffu);
  const auto offset = static_cast<std::int32_t>(startAndOffset >> 32);
  spill = -1;
  try {
    // Start 3 with offset 5 tests slots 3, 2, 1, 0 and, if none is set, leaves spill at 5 - 3 = 2.
    // A hit returns earlier, so spill then stays -1 even if the range reaches before slot 0.
    const std::int32_t last = std::max(start - offset, 0);
    for (std::int32_t i = start; i >= last; --i) {
      if (lf_slotSet(option, i)) {
        return true;
      }
    }
    if (start - offset < 0) {
      spill = std::min(offset - start, kMaxSpillSlots);
    }
    return false;
  } catch (const std::out_of_range& e) {
    gf_log(fmt::format("{}exception {} in testRange, start: {}, offset: {}", "===> ", e.what(), start, offset));
    return false;
  }
}

bool matchesOption(const StandOption& option, std::string_view text, const FlightIdentity& flight) {
  if (option.ordinal == 0 || option.soft) {
    return false;
  }
  return option.callsign == text || option.callsign2 == text || sameAirlineType(option, flight);
}

bool lf_hasMatchingOption(const StandOptions& options, std::string_view text, const FlightIdentity& flight) {
  // An empty text would equal the unset callsign2 of an option and match it, which matchesOption
  // does not rule out itself.
  if (text.empty()) {
    return false;
  }
  for (const StandOption& option : options) {
    if (matchesOption(option, text, flight)) {
      return true;
    }
  }
  return false;
}

bool lf_slotFree(const StandOptions& options, DaySlot slot) {
  const std::uint64_t bit = lf_slotBit(static_cast<std::int32_t>(gf_slotOf(slot)));
  const std::int32_t weekday = static_cast<std::int32_t>(gf_weekdayOf(slot));
  for (const StandOption& option : options) {
    // Soft options occupy a slot as well, unlike in matchesOption and lf_findNearSlot, which pass
    // over them.
    if (option.ordinal != 0 && option.day == weekday && (option.slots & bit) != 0) {
      return false;
    }
  }
  return true;
}

StandOptions::const_iterator lf_findNearSlot(const StandOptions& options, std::int32_t weekday, std::int32_t h,
                                             std::string_view registration) {
  // Wrapping keeps the neighbours inside the range lf_slotBit accepts: h = 0 gives slots 47, 0 and
  // 1, all looked up under the one weekday passed in. An h outside 0..47 still throws.
  const std::int32_t before = h == 0 ? kSlotsPerDay - 1 : h - 1;
  const std::int32_t after = h == kSlotsPerDay - 1 ? 0 : h + 1;
  const std::uint64_t near = lf_slotBit(h) | lf_slotBit(before) | lf_slotBit(after);
  for (auto it = options.begin(); it != options.end(); ++it) {
    if (it->ordinal != 0 && it->day == weekday && !it->soft && it->registration == registration &&
        (it->slots & near) != 0) {
      return it;
    }
  }
  return options.end();
}

}  // namespace kvt
