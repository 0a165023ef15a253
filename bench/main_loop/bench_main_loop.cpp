// Pacing of the main loop on the real steady clock: ticks per second and how late each pass
// starts against its deadline (median, 99th percentile, worst), for a light tick, a 3 ms tick
// and a light tick with an occasional 35 ms overrun.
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
  while (Clock::now() < until) {
  }
}

// argument 0: tick work in microseconds; argument 1: every n-th tick overruns by 35 ms (0: never)
void BM_MainLoopPacing(benchmark::State& state) {
  const std::chrono::microseconds work(state.range(0));
  const int overrunEvery = static_cast<int>(state.range(1));
  kvt::SteadyRunClock clock;
  constexpr int kTicks = 300;  // three seconds of loop per iteration
  std::vector<double> lateMs;
  double ticksPerSecond = 0;
  for (auto _ : state) {
    lateMs.clear();
    kvt::TickPacer pacer(clock);
    pacer.start();
    const auto begin = Clock::now();
    for (int i = 1; i <= kTicks; ++i) {
      const auto deadline = pacer.deadline() - kvt::kTickPeriod;  // this pass's due time
      lateMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - deadline).count());
      lf_busyFor(overrunEvery > 0 && i % overrunEvery == 0 ? std::chrono::microseconds(35000) : work);
      pacer.waitForNextTick(false);
    }
    ticksPerSecond = kTicks / std::chrono::duration<double>(Clock::now() - begin).count();
  }
  std::sort(lateMs.begin(), lateMs.end());
  auto pct = [&](double p) { return lateMs[static_cast<std::size_t>(p * (lateMs.size() - 1))]; };
  state.counters["ticks_per_s"] = ticksPerSecond;
  state.counters["late_p50_ms"] = pct(0.50);
  state.counters["late_p99_ms"] = pct(0.99);
  state.counters["late_max_ms"] = lateMs.back();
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
