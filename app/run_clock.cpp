/*
 * Supplies real and scaled steady time and hands out the installed clock, or the real one when
 * none is installed.
 */
#include "app/run_clock.h"

#include <atomic>
#include <thread>

namespace kvt {

namespace {
SteadyRunClock g_steadyRunClock;
std::atomic<RunClock*> g_installedRunClock{nullptr};
}  // namespace

RunClock::TimePoint SteadyRunClock::now() { return std::chrono::steady_clock::now(); }

void SteadyRunClock::sleepUntil(TimePoint until) { std::this_thread::sleep_until(until); }

ScaledRunClock::ScaledRunClock(double factor)
    : m_factor(factor > 0 ? factor : 1.0), m_origin(std::chrono::steady_clock::now()) {}

RunClock::TimePoint ScaledRunClock::now() {
  const auto real = std::chrono::steady_clock::now() - m_origin;
  // With factor 10, 2 s of real time read as 20 s; sleepUntil divides by the same factor to get
  // back to real time.
  return m_origin + std::chrono::duration_cast<Duration>(real * m_factor);
}

void ScaledRunClock::sleepUntil(TimePoint until) {
  const auto scaled = until - m_origin;
  std::this_thread::sleep_until(m_origin + std::chrono::duration_cast<Duration>(scaled / m_factor));
}

RunClock& gf_runClock() {
  // Pairs with the release store in gf_setRunClock, so the clock's construction is visible along
  // with its pointer.
  RunClock* c = g_installedRunClock.load(std::memory_order_acquire);
  return c ? *c : g_steadyRunClock;
}

void gf_setRunClock(RunClock* clock) { g_installedRunClock.store(clock, std::memory_order_release); }

}  // namespace kvt
