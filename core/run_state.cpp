// Stop flags and the stop request seam.
#include "core/run_state.h"

#include <array>
#include <mutex>
#include <stdexcept>

namespace kvt {

// Carries a stop request from any thread to the installed handler, or to a default that records
// the first one. The default sets g_stopping, the reason and the delay; it leaves g_userClosed and
// g_restarting as they are.
std::atomic<bool> g_stopping{false};
std::atomic<bool> g_userClosed{false};
std::atomic<bool> g_restarting{false};
std::atomic<ExitReason> g_exitReason{ExitReason::NotYetSet};

namespace {

std::mutex g_stopHandlerMutex;  // guards g_stopHandler
StopHandler g_stopHandler;
std::atomic<int> g_lastStopDelay{-1};

constexpr std::array<std::string_view, 6> kExitReasonNames = {"NOT_YET_SET", "SIM WAS CLOSED",  "RESTART",
                                                              "RESTART_IPP", "USER CLOSED SIM", "SYSTEM ERROR"};

void lf_defaultStop(ExitReason reason, int delaySeconds) {
  bool expected = false;
  if (!g_stopping.compare_exchange_strong(expected, true)) return;  // a stop is under way
  g_exitReason.store(reason);
  g_lastStopDelay.store(delaySeconds);
}

}  // namespace

std::string_view gf_exitReasonName(ExitReason reason) {
  // A negative value becomes a huge index in the cast, so at() throws for it too.
  return kExitReasonNames.at(static_cast<std::size_t>(static_cast<int>(reason)));
}

void gf_stop(ExitReason reason, int delaySeconds) {
  StopHandler handler;
  {
    std::lock_guard lock(g_stopHandlerMutex);
    // Copied so that the call below runs without the mutex: a handler may then call gf_stop or
    // gf_setStopHandler without deadlock.
    handler = g_stopHandler;
  }
  if (handler) {
    handler(reason, delaySeconds);
  } else {
    lf_defaultStop(reason, delaySeconds);
  }
}

void gf_setStopHandler(StopHandler handler) {
  std::lock_guard lock(g_stopHandlerMutex);
  g_stopHandler = std::move(handler);
}

int gf_lastStopDelay() { return g_lastStopDelay.load(); }

}  // namespace kvt
