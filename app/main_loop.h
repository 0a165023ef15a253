#pragma once
// The main loop: one tick every 10 ms on the run thread; while the simulator's flight runs
// each tick drives the AI engine, and once per simulator second it does the per-second work
// and the timed steps by the count of running seconds.
//
// Thread ownership: everything here runs on the run thread (the start-up thread once it has
// entered the run step). The request flags are set by the GUI thread and taken here; the
// counters are read by the window when it paints; the stop thread resets them before a
// restart, once the run thread has ended.
#include <atomic>
#include <cstdint>

namespace kvt {

struct RunServices;

extern std::atomic<std::int64_t> g_seconds;  // running simulator seconds of this run
extern std::atomic<bool> g_flightPaused;     // the not-running state has been entered
extern std::atomic<int> g_parkingRenewalPhase;
// The window's requests (app/window_requests.h) and the renewal minutes it shows
// (app/status_window.h) are worked off and set here.

// The 10-ms loop; returns when a stop has begun (or a tick threw, which it reports).
void mainLoop(const RunServices& services);

// What the loop does before its first pass: the reader status, the running seconds back to 0,
// the day slot, the traffic queue open.
void gf_mainLoopBegin(const RunServices& services);
// One pass of the loop and its parts (run thread only).
void lf_tick(const RunServices& services);
void lf_tickFlightNotRunning(const RunServices& services);
void lf_tickFlightRunning(const RunServices& services);
void lf_tick30s(const RunServices& services);
void lf_handleReRead();

// Recomputes "LATERAL_RANGE" from the user aircraft's situation.
void gf_autoRange(const RunServices& services);

// The loop's counters and flags back to their start (the restart reset).
void gf_resetMainLoopState();

}  // namespace kvt
