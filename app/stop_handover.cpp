// The hand-over of the main loop's data between the run thread and the stop thread.
#include <mutex>

#include "app/run_clock.h"
#include "app/stop.h"
#include "core/run_state.h"

namespace kvt {

namespace {

std::mutex g_handOverMutex;  // guards the two flags below
bool g_working = false;      // the run thread is inside its work on the data
bool g_claimed = false;      // a stop owns the data; no work begins

}  // namespace

MainLoopWorkScope::MainLoopWorkScope() {
  const std::lock_guard lock(g_handOverMutex);
  m_entered = !g_claimed && !gf_stopRequested();
  if (m_entered) g_working = true;
}

MainLoopWorkScope::~MainLoopWorkScope() {
  if (!m_entered) return;
  const std::lock_guard lock(g_handOverMutex);
  g_working = false;
}

bool gf_claimMainLoopData() {
  RunClock& clock = gf_runClock();
  const auto until = clock.now() + kMainLoopWorkWait;
  std::unique_lock lock(g_handOverMutex);
  g_claimed = true;
  while (g_working) {
    if (clock.now() >= until) return false;
    lock.unlock();
    clock.sleepFor(kMainLoopWorkStep);
    lock.lock();
  }
  return true;
}

void gf_reopenMainLoopData() {
  const std::lock_guard lock(g_handOverMutex);
  g_claimed = false;
}

bool gf_mainLoopWorking() {
  const std::lock_guard lock(g_handOverMutex);
  return g_working;
}

}  // namespace kvt
