#pragma once
// Run clocks of the tests. SteppedClock only moves when told: sleepUntil jumps to the time point
// (counting the sleeps), work() adds time as a tick that works would; single-threaded tests only.
//
// FastPauseClock is a run clock for tests that run against real-time peers: the long fixed pauses
// of the run step and the stop (the gap between the readers, the settle times, the restart
// countdown) pass kFactor times faster, while short sleeps (the main loop's 10 ms ticks, the polling steps) stay
// real. A long sleep moves the clock ahead by all but a kFactor-th of what is left and sleeps
// that part; now() only moves forward and a sleep returns once now() has reached its time point,
// as the seam promises.
//
// Thread ownership: shared by every thread of a run; the lead is one atomic.
#include <atomic>
#include <chrono>
#include <thread>

#include "app/run_clock.h"

namespace kvt::test {

class SteppedClock : public RunClock {
 public:
  TimePoint now() override { return m_now; }
  void sleepUntil(TimePoint until) override {
    ++sleeps;
    if (until > m_now) m_now = until;
  }
  void work(Duration d) { m_now += d; }
  int sleeps = 0;

 private:
  TimePoint m_now{std::chrono::hours(1)};
};

class FastPauseClock final : public RunClock {
 public:
  // Sleeps from this length on are pauses, not pacing or polling.
  static constexpr std::chrono::milliseconds kLongPause{250};
  static constexpr int kFactor = 10;

  TimePoint now() override { return std::chrono::steady_clock::now() + Duration(m_ahead.load()); }

  void sleepUntil(TimePoint until) override {
    for (TimePoint t = now(); t < until; t = now()) {
      Duration left = until - t;
      if (left >= kLongPause) {
        const Duration skipped = left - left / kFactor;
        m_ahead.fetch_add(skipped.count());
        left -= skipped;
      }
      std::this_thread::sleep_for(left);
    }
  }

 private:
  std::atomic<Duration::rep> m_ahead{0};
};

}  // namespace kvt::test
