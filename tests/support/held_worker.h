#pragma once
// Holds the worker that runs the main loop's work off the loop (airports/off_loop_work) with a job
// of its own, from construction until release() or destruction: what the main loop hands off
// meanwhile waits behind it, so a test sees the main loop's side while that work is not done.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "airports/off_loop_work.h"

namespace kvt::test {

class HeldWorker {
 public:
  HeldWorker() {
    gf_runOffLoop([gate = m_gate] {
      std::unique_lock lock(gate->mutex);
      gate->changed.wait(lock, [&] { return gate->open; });
    });
  }
  ~HeldWorker() { release(); }
  HeldWorker(const HeldWorker&) = delete;
  HeldWorker& operator=(const HeldWorker&) = delete;

  void release() {
    {
      std::lock_guard lock(m_gate->mutex);
      m_gate->open = true;
    }
    m_gate->changed.notify_all();
  }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;  // guarded by mutex
  };
  std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

}  // namespace kvt::test
