#pragma once
// Stop, exit and in-process restart: the stop thread FinalExit, the restart countdown, the
// program's one exception reporter and the guard that tells the stop when the main loop's
// data may be touched.
//
// Thread ownership: a stop request may come from any thread; exactly one FinalExit runs per
// accepted request, on its own detached thread. FinalExit touches the AI engine's lists and
// the park airport only once it has claimed them from the run thread (gf_claimMainLoopData).
#include <atomic>
#include <chrono>
#include <string_view>

#include "core/run_state.h"

namespace kvt {

// Window messages of the program's own.
inline constexpr unsigned kWmStart = 0x8000 + 1;  // WM_APP+1: start or restart
inline constexpr unsigned kWmExit = 0x8000 + 2;   // WM_APP+2: exit

// Pauses of the stop sequence.
inline constexpr std::chrono::milliseconds kReaderSettle{500};  // readers leave their receive
inline constexpr std::chrono::seconds kRemovalSettle{1};        // SimConnect sends the removals
inline constexpr std::chrono::seconds kSystemErrorPause{5};     // the error stays readable
inline constexpr std::chrono::milliseconds kThreadWaitStep{100};
inline constexpr int kThreadWaitSteps = 61;  // 6.1 s for the other threads
// A restart never starts beside threads of the last run: after the 6.1 s it waits this much
// longer, then gives the restart up and exits instead.
inline constexpr std::chrono::seconds kRestartThreadWait{60};
// How long the stop waits for the main loop to leave its work on the AI lists, and how often it
// looks (the loop leaves within one 10-ms pass of the stop flag).
inline constexpr std::chrono::seconds kMainLoopWorkWait{5};
inline constexpr std::chrono::milliseconds kMainLoopWorkStep{10};

// The hand-over of the main loop's data (the AI engine's lists, the park airport and its stands)
// between the run thread and the stop thread. The run thread works on it only inside a
// MainLoopWorkScope; the stop claims it, which shuts the door to new work at once and then waits
// (bounded) until the work under way has ended. Entry and claim take one mutex, so either the work
// began before the claim (and the claim waits for its end) or it never begins: once the claim
// succeeded, the run thread has provably left and stays out until the restart's reset opens the
// door again.
class MainLoopWorkScope {
 public:
  // Enters unless a stop is requested or has claimed the data; see entered().
  MainLoopWorkScope();
  ~MainLoopWorkScope();
  MainLoopWorkScope(const MainLoopWorkScope&) = delete;
  MainLoopWorkScope& operator=(const MainLoopWorkScope&) = delete;
  // False when the work must not begin: the run thread then ends its run.
  bool entered() const { return m_entered; }

 private:
  bool m_entered;
};

// Stop thread: claims the data; true once no work is under way (within kMainLoopWorkWait), false
// when the run thread is still inside its work. The door stays shut either way.
bool gf_claimMainLoopData();
// The restart's reset: the next run may work on the data again.
void gf_reopenMainLoopData();
// Whether the run thread is inside its work now (for tests and the log).
bool gf_mainLoopWorking();

// Accepts a stop when none is under way (one atomic test-and-set of g_stopping), stores the
// reason and starts FinalExit on a detached thread. Installed as the handler of gf_stop.
void lf_acceptStop(ExitReason reason, int delaySeconds);
// For the entry after its message loop, once the counted threads have ended: joins the last
// stop thread.
void gf_joinStopThread();
// Installs lf_acceptStop as the stop handler.
void gf_installStopHandler();

// Called by the start-up thread right after it counted itself: a start-up announced by a
// restart is now a running thread.
void gf_startUpCounted();

// True once a stop sequence failed (its exception was reported); the process then ends as a failure.
bool gf_stopFailed();

// The stop thread's procedure; never called directly.
void FinalExit(int delaySeconds);

// The visible countdown before a restart. Returns false when a stop began during it.
bool lf_restartCountdown(int seconds);

// Called inside a catch-all handler: re-raises the exception in flight and reports it by its
// type; a standard exception other than a user or format error also requests a stop with
// SYSTEM ERROR.
void lf_handleException(std::string_view name);

}  // namespace kvt
