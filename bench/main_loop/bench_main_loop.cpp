// Pacing of the main loop (the program's TickPacer) on the real steady clock: ticks per second and how
// late each pass starts against its deadline (median, 99th percentile, worst), for a light tick, a 3 ms
// tick and a light tick with an occasional 35 ms overrun, caught up again before a run ends.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/main_loop_pacer.h"
#include "app/run_clock.h"

namespace {

using Clock = std::chrono::steady_clock;

void lf_busyFor(std::chrono::microseconds d) {
  const auto until = Clock::now() + d;
  while (Clock::now() < until) {}
}

// The overrun of the occasional long tick.
constexpr std::chrono::microseconds kOverrun{35000};
// Ticks of loop per iteration (three seconds); a run with overruns goes on past them until it is back on
// schedule, so the catching up after the last overrun is measured too.
constexpr int kTicks = 300;

// argument 0: tick work in microseconds; argument 1: every n-th tick overruns by 35 ms (0: never).
// The lateness figures cover every pass of every iteration; catch_up_max is the most passes in a row
// that found the deadline already gone (the catching up after an overrun).
void BM_MainLoopPacing(benchmark::State& state) {
  const std::chrono::microseconds work(state.range(0));
  const int overrunEvery = static_cast<int>(state.range(1));
  kvt::SteadyRunClock clock;
  std::vector<double> lateMs;
  std::int64_t ticks = 0;
  double seconds = 0.0;
  int catchUpMax = 0;
  for (auto _ : state) {
    kvt::TickPacer pacer(clock);
    pacer.start();
    const auto begin = Clock::now();
    int unslept = 0;
    int lastOverrun = 0;
    for (int i = 1;; ++i) {
      const auto deadline = pacer.deadline() - kvt::kTickPeriod;  // this pass's due time
      lateMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - deadline).count());
      const bool overrun = overrunEvery > 0 && i % overrunEvery == 0;
      if (overrun) lastOverrun = i;
      lf_busyFor(overrun ? kOverrun : work);
      const bool slept = pacer.waitForNextTick(false);
      unslept = slept ? 0 : unslept + 1;
      catchUpMax = std::max(catchUpMax, unslept);
      ++ticks;
      // Done after kTicks once the loop sleeps again, i.e. has caught up with its last overrun.
      // (A loop that never catches up ends at twice the ticks; its catch_up_max then tells.)
      if (i >= kTicks && (slept || lastOverrun == 0 || i >= 2 * kTicks)) break;
    }
    seconds += std::chrono::duration<double>(Clock::now() - begin).count();
  }
  std::sort(lateMs.begin(), lateMs.end());
  auto pct = [&](double p) { return lateMs[static_cast<std::size_t>(p * static_cast<double>(lateMs.size() - 1))]; };
  state.counters["ticks_per_s"] = static_cast<double>(ticks) / seconds;
  state.counters["passes"] = static_cast<double>(lateMs.size());
  state.counters["late_p50_ms"] = pct(0.50);
  state.counters["late_p99_ms"] = pct(0.99);
  state.counters["late_max_ms"] = lateMs.back();
  state.counters["catch_up_max"] = catchUpMax;
}

BENCHMARK(BM_MainLoopPacing)
    ->Args({50, 0})
    ->Args({3000, 0})
    ->Args({50, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
