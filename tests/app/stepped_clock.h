#pragma once
// A run clock that only moves when told: sleepUntil jumps to the time point (counting the
// sleeps), work() adds time as a tick that works would.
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

}  // namespace kvt::test
