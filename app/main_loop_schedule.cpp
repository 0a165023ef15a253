/*
 * Turns a count of seconds into a mask of due steps by testing divisibility.
 */
#include "app/main_loop_schedule.h"

namespace kvt {

std::uint32_t gf_timedStepsFor(std::int64_t s) {
  std::uint32_t steps = 0;
  if (s % 15 == 0) {
    steps |= kStep15s;
    if (s % 30 == 0) {
      steps |= kStep30s;
      if (s % 60 == 0) {
        steps |= kStep60s;
        if (s % 1200 == 0) {
          steps |= kStep20min;
          if (s % kSecondsPerDay == 0) steps |= kStepDay;
        }
      }
    }
    // Second 240 leaves here, so the park airport step is not set although 240 is a multiple of
    // 16.
    return steps;
  }
  if (s % 16 == 0) steps |= kStepParkAirport;
  if (s % 59 == 0) steps |= kStepReaderStatus;
  if (s % 61 == 0) steps |= kStepStaticTwins;
  if (s % 62 == 0) steps |= kStepCallsignFile;
  return steps;
}

}  // namespace kvt
