/*
 * Sleeps the loop up to its deadline and sets the following one.
 */
#include "app/main_loop_pacer.h"

namespace kvt {

void TickPacer::start() { m_deadline = m_clock.now() + kTickPeriod; }

bool TickPacer::waitForNextTick(bool newSimData) {
  // Whole milliseconds left, truncated toward zero.
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - m_clock.now());
  // With 0.9 ms left, remaining is 0 and the pass goes on without sleeping.
  const bool sleeps = remaining >= kMinSleep;
  if (sleeps) m_clock.sleepUntil(m_deadline);
  if (newSimData) m_deadline = m_clock.now() + kTickPeriod;
  else m_deadline += kTickPeriod;
  return sleeps;
}

}  // namespace kvt
