#pragma once
// What work done off the main loop leaves for the main loop to do, in the order the work would have
// done it on the main loop: its log lines, and its effects on the main loop's state and the window.
//
// Threads: filled on the working thread, then handed over whole and run on the main-loop thread.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"

namespace kvt {

class MainLoopSteps {
 public:
  void add(std::function<void()> step) { m_steps.push_back(std::move(step)); }
  // Runs the steps in order and forgets them.
  void run() {
    std::vector<std::function<void()>> steps;
    steps.swap(m_steps);
    for (const std::function<void()>& step : steps) step();
  }
  bool empty() const { return m_steps.empty(); }

  // While one lives on a thread, that thread's log lines become steps of these.
  class Capture {
   public:
    explicit Capture(MainLoopSteps& steps)
        : m_redirect([&steps](std::string line, bool flush) {
            steps.add([line = std::move(line), flush] { gf_writeLogLine(line, flush); });
          }) {}

   private:
    LogRedirect m_redirect;
  };

 private:
  std::vector<std::function<void()>> m_steps;
};

// Runs the step now (steps: nullptr) or leaves it to the main loop.
inline void gf_onMainLoop(MainLoopSteps* steps, std::function<void()> step) {
  if (steps != nullptr) steps->add(std::move(step));
  else step();
}

}  // namespace kvt
