#pragma once
// The steady clock of the run thread, the main loop and the stop thread, behind a seam so
// that tests can step it (main-loop pacing) or run it faster than real time (stop and
// restart sequences with their fixed pauses).
//
// Thread ownership: the installed clock is read by every thread of a run; it is replaced
// only by tests, while no run is going on.
#include <chrono>

namespace kvt {

class RunClock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~RunClock() = default;
  virtual TimePoint now() = 0;
  // Returns once now() has reached the time point (at once when it already has).
  virtual void sleepUntil(TimePoint until) = 0;

  void sleepFor(Duration d) { sleepUntil(now() + d); }
};

// The process's steady clock and real sleeps.
class SteadyRunClock final : public RunClock {
 public:
  TimePoint now() override;
  void sleepUntil(TimePoint until) override;
};

// A clock that runs `factor` times faster than the steady clock: a pause of one second lasts
// 1/factor seconds of real time. For tests of the multi-threaded sequences.
class ScaledRunClock final : public RunClock {
 public:
  explicit ScaledRunClock(double factor);
  TimePoint now() override;
  void sleepUntil(TimePoint until) override;

 private:
  double m_factor;
  std::chrono::steady_clock::time_point m_origin;
};

// The clock in use (the steady clock unless a test installed another).
RunClock& gf_runClock();
// Installs a clock (nullptr: back to the steady clock); the clock must outlive its use.
void gf_setRunClock(RunClock* clock);

}  // namespace kvt
