// Worker slots.
#include "core/workers.h"

#include <chrono>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "core/log.h"
#include "core/run_state.h"

namespace kvt {

std::atomic<std::int32_t> g_runningWorkers{0};
std::atomic<std::int32_t> g_maxWorkers{1};

namespace {

// Pause between two looks at the running count.
constexpr auto kWorkerPollStep = std::chrono::microseconds(10);

struct SlotGuard {
  ~SlotGuard() { gf_workerDone(); }
};

}  // namespace

void gf_initWorkerSlots() {
  unsigned hardware = std::thread::hardware_concurrency();
  g_maxWorkers.store(hardware == 0 ? 1 : static_cast<std::int32_t>(hardware));
  g_runningWorkers.store(0);
}

bool gf_waitForWorkerSlot() {
  while (g_runningWorkers.load() >= g_maxWorkers.load()) {
    if (gf_stopRequested()) return false;
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + kWorkerPollStep);
  }
  return true;
}

void gf_workerDone() { g_runningWorkers.fetch_sub(1); }

bool gf_startWorker(std::function<void()> job) {
  if (!gf_waitForWorkerSlot()) return false;
  g_runningWorkers.fetch_add(1);
  try {
    std::thread([job = std::move(job)] {
      SlotGuard guard;
      try {
        job();
      } catch (const std::exception& e) {
        gf_logMarkedLine(std::string("exception in worker: ") + e.what());
      } catch (...) {
        gf_logMarkedLine("unknown exception in worker");
      }
    }).detach();
  } catch (const std::system_error&) {
    gf_workerDone();  // the thread never ran: its slot must not leak
    return false;
  }
  return true;
}

void gf_waitForAllWorkers(bool waitThroughStop) {
  while (g_runningWorkers.load() > 0) {
    if (!waitThroughStop && gf_stopRequested()) return;
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + kWorkerPollStep);
  }
}

}  // namespace kvt
