#pragma once
// Stop, exit and in-process restart: the stop thread FinalExit, the restart countdown and the
// program's one exception reporter.
//
// Thread ownership: a stop request may come from any thread; exactly one FinalExit runs per
// accepted request, on its own thread, which the next stop thread joins as it begins and the
// entry joins at the exit (gf_joinStopThread). FinalExit requests the stops of the run's threads
// (app/run.h) and joins them; it touches the AI engine's lists and the park airport only once the
// run thread has ended and is joined.
#include <atomic>
#include <chrono>
#include <string_view>

#include "core/run_state.h"

namespace kvt {

struct RunServices;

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
// How long the stop waits for the run thread to end before it leaves the AI lists alone, and how
// often it looks (the main loop ends within one 10-ms pass of the stop flag).
inline constexpr std::chrono::seconds kRunThreadEndWait{5};
inline constexpr std::chrono::milliseconds kRunThreadEndStep{10};

// Accepts a stop when none is under way (one atomic test-and-set of g_stopping), stores the
// reason and starts FinalExit on the stop thread. Installed as the handler of gf_stop.
void lf_acceptStop(ExitReason reason, int delaySeconds);
// For the entry after its message loop: joins the last stop thread.
void gf_joinStopThread();
// Installs lf_acceptStop as the stop handler.
void gf_installStopHandler();

// True once a stop sequence failed (its exception was reported); the process then ends as a failure.
bool gf_stopFailed();

// The stop thread's procedure, with the services of the run it ends; never called directly.
void FinalExit(const RunServices& services, int delaySeconds);

// The visible countdown before a restart. Returns false when a stop began during it.
bool lf_restartCountdown(int seconds);

// Called inside a catch-all handler: re-raises the exception in flight and reports it by its
// type; a standard exception other than a user or format error also requests a stop with
// SYSTEM ERROR.
void lf_handleException(std::string_view name);

}  // namespace kvt
