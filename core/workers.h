#pragma once
// Worker slots: the scans start one worker thread per job, at most g_maxWorkers at once across
// the process. Protocol (one driver thread per pool): pool.start(job) waits for a slot, takes it
// and starts a thread of the pool that runs the job and gives the slot back when the job ends,
// also by an exception. A thread that cannot be started gives its slot back at once.
//
// Thread ownership: a ScanWorkers belongs to the driver that starts the jobs (the scan); its
// threads are joined by the pool (as they end, when the driver starts the next job or waits, and
// at the latest by its destructor), so no worker outlives the scan that started it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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

class ScanWorkers {
 public:
  ScanWorkers() = default;
  // Waits for every job of the pool and joins its threads.
  ~ScanWorkers();
  ScanWorkers(const ScanWorkers&) = delete;
  ScanWorkers& operator=(const ScanWorkers&) = delete;

  // Waits for a slot and starts job on a thread of the pool holding it. False (job not run) when
  // a stop was requested or the thread could not be started. An exception that leaves the job is
  // logged as a marked line after the slot is returned.
  bool start(std::function<void()> job);
  // Waits until no job of the pool runs: joins every thread of the pool.
  void waitForAll();

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> done;  // set by the worker as its job has ended
    std::jthread thread;
  };
  // Joins the workers whose jobs have ended (driver thread).
  void joinEnded();

  std::vector<Worker> m_workers;  // driver thread only
};

}  // namespace kvt
