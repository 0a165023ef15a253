#pragma once
// Which timed steps of the main loop are due at a count of running simulator seconds.
// The steps themselves check their own conditions (a reserved stand, a pending renewal, the
// professional edition ...); this only decides by the second count.
#include <cstdint>

namespace kvt {

enum TimedStep : std::uint32_t {
  kStep15s = 1u << 0,           // user position, sim time, reserved stand, re-read, renewal, readers
  kStep30s = 1u << 1,           // lf_tick30s
  kStep60s = 1u << 2,           // renewal countdown (inside the 30-second step)
  kStep20min = 1u << 3,         // no-match list and renewal request
  kStepDay = 1u << 4,           // counter reset and livery matching summary
  kStepParkAirport = 1u << 5,   // every 16 s, not on a multiple of 15
  kStepReaderStatus = 1u << 6,  // every 59 s, not on a multiple of 15
  kStepStaticTwins = 1u << 7,   // every 61 s, not on a multiple of 15
  kStepCallsignFile = 1u << 8,  // every 62 s, not on a multiple of 15
};

inline constexpr int kSecondsPerDay = 86400;

// The steps due at second s (s >= 1), as a mask of TimedStep bits.
std::uint32_t gf_timedStepsFor(std::int64_t s);

}  // namespace kvt
