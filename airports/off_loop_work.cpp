#include "airports/off_loop_work.h"

#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>

#include "core/log.h"
#include "core/log_repeats.h"
#include "core/run_state.h"

namespace kvt {

namespace {

// The worker and its queue; every member is guarded by mutex.
struct Worker {
  std::mutex mutex;
  std::condition_variable wake;  // a job queued, or the end asked
  std::condition_variable idle;  // the last job given has ended
  std::deque<std::function<void()>> jobs;
  int given = 0;  // jobs given and not yet ended
  std::thread thread;
  bool ending = false;

  ~Worker() { end(); }

  void end() {
    std::thread ended;
    {
      std::lock_guard lock(mutex);
      ending = true;
      ended = std::move(thread);
    }
    wake.notify_all();
    if (ended.joinable()) ended.join();
    std::lock_guard lock(mutex);
    ending = false;
  }
};

Worker& lf_worker() {
  static Worker worker;
  return worker;
}

void lf_runJob(std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    gf_logLine(fmt::format("exception off the main loop: {}", gf_shownText(e.what())));
  } catch (...) {
    gf_logLine("exception off the main loop");
  }
  job = nullptr;  // what the job held is freed here too
}

void lf_workerLoop(Worker& worker) {
  std::unique_lock lock(worker.mutex);
  for (;;) {
    worker.wake.wait(lock, [&] { return worker.ending || !worker.jobs.empty(); });
    if (worker.jobs.empty()) return;  // the end was asked and every job has run
    std::function<void()> job = std::move(worker.jobs.front());
    worker.jobs.pop_front();
    lock.unlock();
    lf_runJob(job);
    lock.lock();
    if (--worker.given == 0) worker.idle.notify_all();
  }
}

}  // namespace

bool gf_runOffLoop(std::function<void()> job) {
  Worker& worker = lf_worker();
  {
    std::lock_guard lock(worker.mutex);
    if (!worker.thread.joinable()) {
      try {
        worker.thread = std::thread([&worker] { lf_workerLoop(worker); });
      } catch (const std::system_error& e) {
        gf_logMarkedLine(fmt::format("no thread for work off the main loop: {}", e.what()));
        return false;
      }
    }
    worker.jobs.push_back(std::move(job));
    ++worker.given;
  }
  worker.wake.notify_all();
  return true;
}

void gf_endOffLoopWork() { lf_worker().end(); }

int gf_offLoopJobsGiven() {
  Worker& worker = lf_worker();
  std::lock_guard lock(worker.mutex);
  return worker.given;
}

void gf_waitOffLoopIdle() {
  Worker& worker = lf_worker();
  std::unique_lock lock(worker.mutex);
  worker.idle.wait(lock, [&] { return worker.given == 0; });
}

}  // namespace kvt
