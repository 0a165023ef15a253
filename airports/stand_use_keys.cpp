// The planner's tight form of a stand's options.
#include "airports/stand_use_keys.h"

#include <algorithm>

namespace kvt {

namespace {

std::size_t lf_group(std::int32_t day) { return day >= 1 && day <= 7 ? static_cast<std::size_t>(day) : 0; }

std::size_t lf_groupIndex(const StandOption& o) { return (o.soft ? kUseDays : 0) + lf_group(o.day); }

}  // namespace

void gf_makeUseKeys(const StandOptions& options, std::size_t count, StandUseKeys& out) {
  out = StandUseKeys{};
  count = std::min(count, options.size());
  // Counted per group first, then each key written at its group's next place: index order holds
  // within every group.
  std::array<std::uint32_t, kUseKinds * kUseDays + 1> next{};
  std::uint32_t used = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const StandOption& o = options[i];
    // An option without an ordinal is never in use.
    if (o.ordinal == 0) continue;
    ++next[lf_groupIndex(o) + 1];
    ++used;
    const std::size_t kind = o.soft ? 1 : 0;
    out.slots[kind][0] |= o.slots;
    if (o.day >= 1 && o.day <= 7) out.slots[kind][static_cast<std::size_t>(o.day)] |= o.slots;
  }
  for (std::size_t g = 1; g < next.size(); ++g) next[g] += next[g - 1];
  out.first = next;
  out.keys.resize(used);
  for (std::size_t i = 0; i < count; ++i) {
    const StandOption& o = options[i];
    if (o.ordinal == 0) continue;
    out.keys[next[lf_groupIndex(o)]++] = UseKey{o.slots, o.day, static_cast<std::uint32_t>(i)};
  }
  out.optionCount = count;
  out.ready = true;
}

}  // namespace kvt
