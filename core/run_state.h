#pragma once
// The run state shared by every thread: why the program stops, the stop flags and the stop
// request. The app installs the real stop handler (the
// stop thread); until then a request is only recorded, so other libraries can ask for a
// stop without linking the app.
#include <atomic>
#include <functional>
#include <string_view>

namespace kvt {

enum class ExitReason : int {
  NotYetSet = 0,
  SimWasClosed = 1,
  Restart = 2,
  RestartIpp = 3,
  UserClosedSim = 4,
  SystemError = 5,
};

// "NOT_YET_SET", "SIM WAS CLOSED", "RESTART", "RESTART_IPP", "USER CLOSED SIM", "SYSTEM ERROR".
// A value outside 0..5 throws std::out_of_range.
std::string_view gf_exitReasonName(ExitReason reason);

// All atomics: set and read from any thread.
extern std::atomic<bool> g_stopping;    // a stop is under way
extern std::atomic<bool> g_userClosed;  // the last stop came from the user closing
extern std::atomic<bool> g_restarting;  // the last stop was RESTART or RESTART_IPP
extern std::atomic<ExitReason> g_exitReason;

// gf_stop's handler: called with the request, from whatever thread asked.
using StopHandler = std::function<void(ExitReason reason, int delaySeconds)>;

// Requests a stop; returns at once; callable from any thread. Forwards to the installed
// handler. The default handler accepts the first request only: it sets g_stopping (test
// and set in one step), stores the reason in g_exitReason and remembers the delay.
void gf_stop(ExitReason reason, int delaySeconds);

// Installs the handler (the app's stop thread starter); an empty function restores the
// default. Thread-safe.
void gf_setStopHandler(StopHandler handler);

// The delay of the last request the default handler accepted (-1 when none).
int gf_lastStopDelay();

// True when either stop flag is set: the test that scans and waits make.
inline bool gf_stopRequested() { return g_stopping.load() || g_userClosed.load(); }

}  // namespace kvt
