#pragma once
// A stand's options in the tight form the static planner searches: per option in use (an ordinal)
// its half hours, weekday and index, grouped by kind (real, then soft) and weekday, with the half
// hours of each group. The options are large and the planner tests every free stand's options of
// the searched weekday at each half hour; this form is what it reads instead.
//
// Threads: prepared with the stand's list wherever that list is read (off the main loop for the park
// airport); from the hand-over on it belongs to the main-loop thread like the options themselves.
// Whoever changes a stand's options drops its form (gf_dropUseKeys): a stand without one is read
// afresh by the planner.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/day_slot.h"
#include "model/stand_option.h"

namespace kvt {

// Kinds of options (real, soft) and weekday groups (0: any day outside 1..7, then 1..7).
inline constexpr std::size_t kUseKinds = 2;
inline constexpr std::size_t kUseDays = 8;

struct UseKey {
  HalfHourSet slots = 0;
  std::int32_t day = 0;
  std::uint32_t index = 0;  // within the stand's options
};

struct StandUseKeys {
  std::vector<UseKey> keys;  // by kind, then weekday group, then index
  // Group g of kind k: keys [first[k * kUseDays + g], first[k * kUseDays + g + 1]).
  std::array<std::uint32_t, kUseKinds * kUseDays + 1> first{};
  // Per kind the half hours of its options of any weekday (column 0) and of each weekday 1..7.
  std::array<std::array<HalfHourSet, kUseDays>, kUseKinds> slots{};
  std::size_t optionCount = 0;  // the options it was made of
  bool ready = false;

  std::uint32_t begin(std::size_t kind, std::size_t group) const { return first[kind * kUseDays + group]; }
  std::uint32_t end(std::size_t kind, std::size_t group) const { return first[kind * kUseDays + group + 1]; }
  // Made of these options (as many as counted) and not dropped since.
  bool fits(std::size_t options) const { return ready && optionCount == options; }
};

// The form of the first `count` options (at most options.size()).
void gf_makeUseKeys(const StandOptions& options, std::size_t count, StandUseKeys& out);
// Drops the form; the next planning reads the options afresh.
inline void gf_dropUseKeys(StandUseKeys& keys) { keys = StandUseKeys{}; }

}  // namespace kvt
