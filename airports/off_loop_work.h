#pragma once
// Work the main loop hands off so that none of its ticks waits for it: reading and merging the park
// airport's files, the closest-airport search with the files it reads, saving the learned file of an
// airport left, and freeing the stands of an airport left. One worker thread of this module runs the jobs one after another in the order they
// were given, so two jobs never use the same file at once; it is started on first use and ended by
// gf_endOffLoopWork. Every job given and not yet ended is one the stop waits for
// (gf_offLoopJobsGiven; a job whose task was dropped ends soon), and a restart never starts beside
// it; the idle worker counts for nothing.
//
// Threads: jobs are given, and results taken or dropped, on the main-loop thread (or the stop thread
// once the main loop has stopped); a task's result passes from the worker under the task's mutex.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kvt {

// Queues the job for the worker thread; false when the worker could not be started (the job is then
// not run). A job's exception is logged and ends only that job.
bool gf_runOffLoop(std::function<void()> job);
// Waits until the queued jobs have run and ends the worker (a later job starts it again): at the
// program's end, while the log is still open.
void gf_endOffLoopWork();

// Jobs given and not yet ended.
int gf_offLoopJobsGiven();
// Waits until every job given has ended (a harness whose clock stands still while the work runs).
void gf_waitOffLoopIdle();

// Frees what the value holds on the worker thread (here when there is none).
template <typename T>
void gf_freeOffLoop(T&& value) {
  auto held = std::make_shared<T>(std::forward<T>(value));
  if (!gf_runOffLoop([held]() mutable { held.reset(); })) held.reset();
}

// One job whose result the main loop takes when it is ready.
template <typename Result>
class OffLoopTask {
 public:
  // Tells the work that its result will not be taken, so that it may end early.
  using Dropped = std::function<bool()>;

  // Starts work on the worker (dropping a task still active); false when no worker could be had.
  bool start(std::function<Result(const Dropped&)> work) {
    drop();
    auto state = std::make_shared<State>();
    const bool queued = gf_runOffLoop([state, work = std::move(work)] {
      // Whatever way the work ends, the task ends with it (an exception goes on to the worker's log).
      struct Ended {
        State& state;
        ~Ended() {
          {
            std::lock_guard lock(state.mutex);
            state.ended = true;
          }
          state.endedChanged.notify_all();
        }
      } ended{*state};
      const Dropped dropped = [state] { return state->dropped.load(); };
      std::optional<Result> result(work(dropped));
      std::lock_guard lock(state->mutex);
      if (!state->dropped.load()) state->result.swap(result);
      // a dropped task's result is freed here, on the worker
    });
    if (queued) m_state = std::move(state);
    return queued;
  }
  // Started, and neither taken nor dropped.
  bool active() const { return m_state != nullptr; }
  // Waits until the work of the active task has ended (at once when none is active).
  void wait() const {
    if (!m_state) return;
    std::unique_lock lock(m_state->mutex);
    m_state->endedChanged.wait(lock, [this] { return m_state->ended; });
  }
  // The finished result, once; nothing while the work is under way or no task is active. A work that
  // ended by an exception gives nothing and leaves the task inactive.
  std::optional<Result> take() {
    if (!m_state) return std::nullopt;
    std::optional<Result> result;
    {
      std::lock_guard lock(m_state->mutex);
      if (!m_state->ended) return std::nullopt;
      result.swap(m_state->result);
    }
    m_state.reset();
    return result;
  }
  // The result is never taken: the work is told, and a result already finished is freed on the worker.
  void drop() {
    if (!m_state) return;
    std::optional<Result> finished;
    {
      std::lock_guard lock(m_state->mutex);
      m_state->dropped.store(true);
      finished.swap(m_state->result);
    }
    m_state.reset();
    if (finished) gf_freeOffLoop(std::move(*finished));
  }

 private:
  struct State {
    std::mutex mutex;  // guards result and ended
    std::condition_variable endedChanged;
    std::optional<Result> result;
    bool ended = false;
    std::atomic<bool> dropped{false};
  };
  std::shared_ptr<State> m_state;  // main-loop thread
};

}  // namespace kvt
