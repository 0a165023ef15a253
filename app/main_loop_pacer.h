#pragma once
// Pacing of the main loop: one tick every 10 ms against steady-clock deadlines. The deadline
// advances by exactly one period per pass, so a pass that overran is followed by passes
// without sleep until the loop has caught up; a fresh simulator data set re-bases the
// deadline on the current time, so the ticks stay aligned to the simulator's data.
//
// Thread ownership: one pacer belongs to the main-loop thread.
#include <chrono>

#include "app/run_clock.h"

namespace kvt {

// The AI engine's motion step: its due times count in ticks of this length.
inline constexpr std::chrono::milliseconds kTickPeriod{10};
// Below this much time left before the deadline the loop does not sleep at all.
inline constexpr std::chrono::milliseconds kMinSleep{1};

class TickPacer {
 public:
  explicit TickPacer(RunClock& clock) : m_clock(clock) {}

  // First deadline: now + one period.
  void start();
  // Called after each tick: sleeps until the deadline when at least 1 ms remains, then sets
  // the next deadline (re-based on now when fresh simulator data is there). Returns whether
  // it slept.
  bool waitForNextTick(bool newSimData);

  RunClock::TimePoint deadline() const { return m_deadline; }

 private:
  RunClock& m_clock;
  RunClock::TimePoint m_deadline{};
};

}  // namespace kvt
