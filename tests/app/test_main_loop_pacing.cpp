// Pacing and timed-step schedule of the main loop, on a stepped clock.
#include <gtest/gtest.h>

#include <vector>

#include "app/main_loop_pacer.h"
#include "app/main_loop_schedule.h"
#include "tests/support/run_clocks.h"

namespace kvt {
namespace {

using test::SteppedClock;

using namespace std::chrono_literals;

TEST(MainLoopPacing, HundredTicksPerSecondWithShortTicks) {
  SteppedClock clock;
  TickPacer pacer(clock);
  pacer.start();
  const auto begin = clock.now();
  int ticks = 0;
  while (clock.now() - begin < 1s) {
    clock.work(300us);  // a light tick
    pacer.waitForNextTick(false);
    ++ticks;
  }
  EXPECT_EQ(ticks, 100);
  EXPECT_EQ(clock.sleeps, 100);
}

TEST(MainLoopPacing, OverrunIsCaughtUpWithoutSleeping) {
  // A 35 ms tick: that pass and the next two do not sleep, the third after it sleeps again.
  SteppedClock clock;
  TickPacer pacer(clock);
  pacer.start();
  clock.work(35ms);
  EXPECT_FALSE(pacer.waitForNextTick(false));
  std::vector<bool> slept;
  for (int i = 0; i < 4; ++i) {
    clock.work(100us);
    slept.push_back(pacer.waitForNextTick(false));
  }
  EXPECT_EQ(slept, (std::vector<bool>{false, false, true, true}));
}

TEST(MainLoopPacing, LessThanOneMillisecondLeftDoesNotSleep) {
  SteppedClock clock;
  TickPacer pacer(clock);
  pacer.start();
  clock.work(9100us);  // 0.9 ms left: truncated to 0 whole milliseconds
  EXPECT_FALSE(pacer.waitForNextTick(false));
  clock.work(8900us);  // next deadline 20 ms after start, 1.0 ms left
  EXPECT_TRUE(pacer.waitForNextTick(false));
}

TEST(MainLoopPacing, FreshSimulatorDataRebasesTheDeadline) {
  SteppedClock clock;
  TickPacer pacer(clock);
  pacer.start();
  clock.work(35ms);  // overrun by 25 ms
  pacer.waitForNextTick(true);
  EXPECT_EQ(pacer.deadline(), clock.now() + kTickPeriod);
  clock.work(100us);
  EXPECT_TRUE(pacer.waitForNextTick(false));  // no catch-up burst after re-basing
}

struct ScheduleCase {
  std::int64_t s;
  std::uint32_t steps;
};

TEST(MainLoopSchedule, StepsBySecondCount) {
  const std::vector<ScheduleCase> cases = {
      {1, 0},
      {15, kStep15s},
      {16, kStepParkAirport},
      {30, kStep15s | kStep30s},
      {32, kStepParkAirport},
      {59, kStepReaderStatus},
      {60, kStep15s | kStep30s | kStep60s},
      {61, kStepStaticTwins},
      {62, kStepCallsignFile},
      {240, kStep15s | kStep30s | kStep60s},  // a multiple of 16 too: no park-airport tick
      {885, kStep15s},                        // a multiple of 59 and of 15: no reader refresh
      {915, kStep15s},                        // a multiple of 61 and of 15: no static twins
      {1200, kStep15s | kStep30s | kStep60s | kStep20min},
      {1215, kStep15s},
      {1216, kStepParkAirport},
      {1230, kStep15s | kStep30s},
      {59 * 61, kStepReaderStatus | kStepStaticTwins},
      {16 * 62, kStepParkAirport | kStepCallsignFile},
      {kSecondsPerDay, kStep15s | kStep30s | kStep60s | kStep20min | kStepDay},
  };
  for (const auto& c : cases) EXPECT_EQ(gf_timedStepsFor(c.s), c.steps) << "s=" << c.s;
}

}  // namespace
}  // namespace kvt
