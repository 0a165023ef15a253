#pragma once
// Worker slots: the scans start one worker thread per file, at most g_maxWorkers at once.
// Protocol (one driver thread per scan): gf_startWorker(job) waits for a slot, takes it and
// starts a detached thread that runs the job and gives the slot back when the job ends, also
// by an exception. A thread that cannot be started gives its slot back at once.
#include <atomic>
#include <cstdint>
#include <functional>

namespace kvt {

extern std::atomic<std::int32_t> g_runningWorkers;
extern std::atomic<std::int32_t> g_maxWorkers;

// g_maxWorkers := the hardware thread count (at least 1); g_runningWorkers := 0.
void gf_initWorkerSlots();
// Returns once g_runningWorkers < g_maxWorkers (sleeping in 10 us steps), or when a stop is
// requested (g_stopping / g_userClosed). True when a slot is free.
bool gf_waitForWorkerSlot();
// Gives one slot back.
void gf_workerDone();
// Waits for a slot and starts job on a detached thread holding it. False (job not run) when a
// stop was requested or the thread could not be started. An exception that leaves the job is
// logged as a marked line after the slot is returned.
bool gf_startWorker(std::function<void()> job);
// Waits until no worker runs (or a stop is requested and waitThroughStop is false).
void gf_waitForAllWorkers(bool waitThroughStop = true);

}  // namespace kvt
