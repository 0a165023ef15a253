// Worker slots and the scans' worker pools.
#include "core/workers.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <system_error>

#include "core/log.h"
#include "core/run_state.h"

namespace kvt {

std::atomic<std::int32_t> g_runningWorkers{0};
std::atomic<std::int32_t> g_maxWorkers{1};

namespace {

// Pause between two looks at the running count.
constexpr auto kWorkerPollStep = std::chrono::microseconds(10);

// Gives the slot back and then says the job has ended, also when the job threw.
struct SlotGuard {
  std::atomic<bool>& done;
  ~SlotGuard() {
    gf_workerDone();
    done.store(true);
  }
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

ScanWorkers::~ScanWorkers() { waitForAll(); }

void ScanWorkers::joinEnded() {
  const auto ended =
      std::partition(m_workers.begin(), m_workers.end(), [](const Worker& w) { return !w.done->load(); });
  for (auto it = ended; it != m_workers.end(); ++it)
    if (it->thread.joinable()) it->thread.join();
  m_workers.erase(ended, m_workers.end());
}

bool ScanWorkers::start(std::function<void()> job) {
  if (!gf_waitForWorkerSlot()) return false;
  joinEnded();  // the threads of ended jobs are given back before the next one is made
  g_runningWorkers.fetch_add(1);
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::jthread thread([job = std::move(job), done] {
      const SlotGuard guard{*done};
      try {
        job();
      } catch (const std::exception& e) {
        gf_logMarkedLine(std::string("exception in worker: ") + e.what());
      } catch (...) {
        gf_logMarkedLine("unknown exception in worker");
      }
    });
    m_workers.push_back(Worker{std::move(done), std::move(thread)});
  } catch (const std::system_error&) {
    gf_workerDone();  // the thread never ran: its slot must not leak
    return false;
  }
  return true;
}

void ScanWorkers::waitForAll() {
  for (Worker& worker : m_workers)
    if (worker.thread.joinable()) worker.thread.join();
  m_workers.clear();
}

}  // namespace kvt
