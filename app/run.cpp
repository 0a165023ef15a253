// The run's threads and the current run.
#include "app/run.h"

#include <algorithm>
#include <latch>
#include <utility>

#include "app/run_services.h"
#include "core/run_state.h"

namespace kvt {

Run::Run() : m_services(std::make_shared<const RunServices>()) {}

Run::Run(std::shared_ptr<const RunServices> services) : m_services(std::move(services)) {}

Run::~Run() { stopAndJoin(); }

void Run::stopAndJoin() {
  std::vector<Slot> slots;
  {
    const std::lock_guard lock(m_mutex);
    m_stopRequested = true;
    slots = std::move(m_slots);
  }
  for (Slot& slot : slots) slot.thread.request_stop();
  // The last started first: the readers and the link before the run thread that started them.
  for (auto it = slots.rbegin(); it != slots.rend(); ++it)
    if (it->thread.joinable()) it->thread.join();
}

Run::Slot* Run::lf_find(RunThread which) {
  const auto it = std::find_if(m_slots.begin(), m_slots.end(), [which](const Slot& s) { return s.which == which; });
  return it == m_slots.end() ? nullptr : &*it;
}

const Run::Slot* Run::lf_find(RunThread which) const {
  const auto it = std::find_if(m_slots.begin(), m_slots.end(), [which](const Slot& s) { return s.which == which; });
  return it == m_slots.end() ? nullptr : &*it;
}

void Run::start(RunThread which, Body body) {
  std::jthread earlier;
  {
    const std::lock_guard lock(m_mutex);
    if (Slot* slot = lf_find(which)) {
      earlier = std::move(slot->thread);
      m_slots.erase(m_slots.begin() + (slot - m_slots.data()));
    }
  }
  if (earlier.joinable()) {
    earlier.request_stop();
    earlier.join();
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The body begins only once the thread is the run's (and stopped, when the run's stop came first).
  auto placed = std::make_shared<std::latch>(1);
  const std::lock_guard lock(m_mutex);
  m_slots.reserve(m_slots.size() + 1);  // room first: once the thread runs, its handle must find its place
  std::jthread thread([body = std::move(body), done, placed](std::stop_token token) {
    struct MarkDone {
      std::atomic<bool>& flag;
      ~MarkDone() { flag.store(true); }
    } mark{*done};
    placed->wait();
    body(std::move(token));
  });
  if (m_stopRequested) thread.request_stop();
  m_slots.push_back(Slot{which, std::move(done), std::move(thread)});
  placed->count_down();
}

void Run::requestStop(RunThread which) {
  const std::lock_guard lock(m_mutex);
  if (Slot* slot = lf_find(which)) slot->thread.request_stop();
}

void Run::requestStopAll() {
  const std::lock_guard lock(m_mutex);
  m_stopRequested = true;
  for (Slot& slot : m_slots) slot.thread.request_stop();
}

bool Run::ended(RunThread which) const {
  const std::lock_guard lock(m_mutex);
  const Slot* slot = lf_find(which);
  return slot == nullptr || slot->done->load();
}

int Run::running() const {
  const std::lock_guard lock(m_mutex);
  return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return !s.done->load(); }));
}

bool Run::joinEnded(RunThread which) {
  std::jthread ended;
  {
    const std::lock_guard lock(m_mutex);
    Slot* slot = lf_find(which);
    if (slot == nullptr) return true;
    if (!slot->done->load()) return false;
    ended = std::move(slot->thread);
  }
  // The body has returned: the join waits only for the thread's own end.
  if (ended.joinable()) ended.join();
  return true;
}

void Run::joinAllEnded() {
  std::vector<RunThread> order;
  {
    const std::lock_guard lock(m_mutex);
    for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it) order.push_back(it->which);
  }
  for (const RunThread which : order) (void)joinEnded(which);
}

namespace {

std::mutex g_runMutex;        // guards the two below
std::shared_ptr<Run> g_run;   // the current run
int g_announcedStartUps = 0;  // start messages posted whose start-up has not begun

}  // namespace

std::shared_ptr<Run> gf_currentRun() {
  const std::lock_guard lock(g_runMutex);
  return g_run;
}

void gf_beginRun(std::function<void(const RunServices&)> startUp) {
  auto next = std::make_shared<Run>(std::make_shared<const RunServices>(gf_programServices()));
  std::shared_ptr<Run> last;
  {
    const std::lock_guard lock(g_runMutex);
    last = std::exchange(g_run, next);
  }
  // The last run's threads were joined by its stop; what is left of it is joined here.
  if (last) last->stopAndJoin();
  last.reset();
  try {
    next->start(RunThread::Main,
                [startUp = std::move(startUp), services = next->sharedServices()](std::stop_token token) {
                  // A run ended without a stop (its window gone) raises the flag, so that the join returns.
                  const std::stop_callback ending(token, [] { g_stopping.store(true); });
                  startUp(*services);
                });
  } catch (...) {
    gf_startUpBegun();
    throw;
  }
  gf_startUpBegun();
}

std::shared_ptr<const RunServices> gf_currentRunServices() {
  if (const std::shared_ptr<Run> run = gf_currentRun()) return run->sharedServices();
  return std::make_shared<const RunServices>(gf_programServices());
}

void gf_endRun() {
  std::shared_ptr<Run> last;
  {
    const std::lock_guard lock(g_runMutex);
    last = std::exchange(g_run, nullptr);
  }
  if (last) last->stopAndJoin();
}

void gf_announceStartUp() {
  const std::lock_guard lock(g_runMutex);
  ++g_announcedStartUps;
}

void gf_startUpBegun() {
  const std::lock_guard lock(g_runMutex);
  if (g_announcedStartUps > 0) --g_announcedStartUps;
}

int gf_runThreadsRunning() {
  std::shared_ptr<Run> run;
  int announced = 0;
  {
    const std::lock_guard lock(g_runMutex);
    run = g_run;
    announced = g_announcedStartUps;
  }
  return announced + (run ? run->running() : 0);
}

void gf_startRunThread(RunThread which, Run::Body body) {
  std::shared_ptr<Run> run;
  {
    const std::lock_guard lock(g_runMutex);
    if (!g_run) g_run = std::make_shared<Run>(std::make_shared<const RunServices>(gf_programServices()));
    run = g_run;
  }
  run->start(which, std::move(body));
}

void gf_requestRunThreadStop(RunThread which) {
  if (const std::shared_ptr<Run> run = gf_currentRun()) run->requestStop(which);
}

}  // namespace kvt
