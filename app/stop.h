#pragma once
// Stop, exit and in-process restart: the stop thread FinalExit, the restart countdown, the
// program's one exception reporter and the guard that tells the stop when the main loop's
// data may be touched.
//
// Thread ownership: a stop request may come from any thread; exactly one FinalExit runs per
// accepted request, on its own detached thread. FinalExit touches the AI engine's lists and
// the park airport only once the main loop has stopped working on them (g_mainLoopWork).
#include <atomic>
#include <chrono>
#include <string_view>

#include "core/run_state.h"

namespace kvt {

// Window messages of the program's own.
inline constexpr unsigned kWmStart = 0x8000 + 1;  // WM_APP+1: start or restart
inline constexpr unsigned kWmExit = 0x8000 + 2;   // WM_APP+2: exit

// Pauses of the stop sequence.
inline constexpr std::chrono::milliseconds kReaderSettle{500};    // readers leave their receive
inline constexpr std::chrono::seconds kRemovalSettle{1};          // SimConnect sends the removals
inline constexpr std::chrono::seconds kSystemErrorPause{5};       // the error stays readable
inline constexpr std::chrono::milliseconds kThreadWaitStep{100};
inline constexpr int kThreadWaitSteps = 61;                       // 6.1 s for the other threads
// A restart never starts beside threads of the last run: after the 6.1 s it waits this much
// longer, then gives the restart up and exits instead.
inline constexpr std::chrono::seconds kRestartThreadWait{60};
// How long the stop waits for the main loop to leave its work on the AI lists.
inline constexpr std::chrono::seconds kMainLoopWorkWait{5};

// Set while the run thread works on the AI engine's lists or the park airport (the run step's
// preparation, the park-airport selection and the main loop). Only the run thread writes it.
extern std::atomic<bool> g_mainLoopWork;

class MainLoopWorkScope {
 public:
  MainLoopWorkScope() { g_mainLoopWork.store(true); }
  ~MainLoopWorkScope() { g_mainLoopWork.store(false); }
  MainLoopWorkScope(const MainLoopWorkScope&) = delete;
  MainLoopWorkScope& operator=(const MainLoopWorkScope&) = delete;
};

// Accepts a stop when none is under way (one atomic test-and-set of g_stopping), stores the
// reason and starts FinalExit on a detached thread. Installed as the handler of gf_stop.
void lf_acceptStop(ExitReason reason, int delaySeconds);
// Installs lf_acceptStop as the stop handler.
void gf_installStopHandler();

// Called by the start-up thread right after it counted itself: a start-up announced by a
// restart is now a running thread.
void gf_startUpCounted();

// The stop thread's procedure; never called directly.
void FinalExit(int delaySeconds);

// The visible countdown before a restart. Returns false when a stop began during it.
bool lf_restartCountdown(int seconds);

// Called inside a catch-all handler: re-raises the exception in flight and reports it by its
// type; a standard exception other than a user or format error also requests a stop with
// SYSTEM ERROR.
void lf_handleException(std::string_view name);

}  // namespace kvt
