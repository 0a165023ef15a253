#pragma once
// A replaceable receiver of calls from any thread: the status window installs its sinks
// here. A caller takes a shared copy under the slot's mutex and calls it without the lock,
// so a sink that is replaced meanwhile stays alive until the call returns.
#include <memory>
#include <mutex>

namespace kvt {

template <class Sink>
class SinkSlot {
 public:
  void set(std::shared_ptr<Sink> sink) {
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
  }
  std::shared_ptr<Sink> get() const {
    std::lock_guard lock(m_mutex);
    return m_sink;
  }

 private:
  mutable std::mutex m_mutex;  // guards m_sink; never held while the sink runs
  std::shared_ptr<Sink> m_sink;
};

}  // namespace kvt
